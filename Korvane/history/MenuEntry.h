#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace korvane {

// One element of a menu as plain data, so that menus are built and tested without a display
// and turned into widgets only when they open.
struct MenuEntry {
    enum class Kind {
        action,
        separator,
        submenu,
        // The History page's Date menu, which the view inserts in its place.
        dateMenu,
        // The "Add to Notebook" menu, which the view inserts in its place.
        notebookMenu,
    };

    Kind kind = Kind::action;
    QString title;
    // The icon role; the view maps it to a theme icon.
    QString icon;
    bool enabled = true;
    // A checkable entry's state; none for a plain one.
    std::optional<bool> checked;
    std::function<void()> action;
    std::vector<MenuEntry> children;

    static MenuEntry separator() { return {Kind::separator, {}, {}, true, {}, {}, {}}; }
};

}  // namespace korvane
