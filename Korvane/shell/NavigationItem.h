#pragma once

#include <cstddef>
#include <string>

namespace korvane {

// One of the notebook lists of the sidebar. A folder item holds the folder's stable id in the
// notebook store, never a pointer, so it stays valid when the store reloads its records.
struct NotebookNavigationItem {
    enum class Kind { all, root, folder, recentlyDeleted };

    Kind kind = Kind::all;
    std::string folder;  // the folder's id; only for Kind::folder

    static NotebookNavigationItem all() { return {Kind::all, {}}; }
    static NotebookNavigationItem root() { return {Kind::root, {}}; }
    static NotebookNavigationItem inFolder(std::string folderId) {
        return {Kind::folder, std::move(folderId)};
    }
    static NotebookNavigationItem recentlyDeleted() { return {Kind::recentlyDeleted, {}}; }

    // Same kind and, for folders, the same folder.
    bool operator==(const NotebookNavigationItem& other) const;
    // The kind's position (0 to 3), then the folder's id for a folder.
    size_t hash() const;
};

// The sidebar selection of a main window: History, Statistics or a notebook list.
struct NavigationItem {
    enum class Kind { search, stats, notebook };

    Kind kind = Kind::search;
    NotebookNavigationItem notebookItem;  // only for Kind::notebook

    static NavigationItem search() { return {Kind::search, {}}; }
    static NavigationItem stats() { return {Kind::stats, {}}; }
    static NavigationItem notebook(NotebookNavigationItem item) {
        return {Kind::notebook, std::move(item)};
    }

    bool operator==(const NavigationItem& other) const;
    // The kind's position (0 to 2), then the notebook item's hash for a notebook list.
    size_t hash() const;
};

}  // namespace korvane

template <>
struct std::hash<korvane::NotebookNavigationItem> {
    size_t operator()(const korvane::NotebookNavigationItem& item) const { return item.hash(); }
};

template <>
struct std::hash<korvane::NavigationItem> {
    size_t operator()(const korvane::NavigationItem& item) const { return item.hash(); }
};
