/*
 * Gives the sidebar's selection types value equality and hashes that ignore fields their kind does
 * not use. A stray folder id on a non-folder item therefore changes neither result.
 */
#include "Korvane/shell/NavigationItem.h"

#include <functional>

namespace korvane {

namespace {

// Folds value into seed using shifts of seed, so the result depends on the order of combining:
// kind first, then the folder or notebook item.
size_t combine(size_t seed, size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace

bool NotebookNavigationItem::operator==(const NotebookNavigationItem& other) const {
    if (kind != other.kind) {
        return false;
    }
    // For non-folder kinds, the folder strings are never compared.
    return kind != Kind::folder || folder == other.folder;
}

size_t NotebookNavigationItem::hash() const {
    size_t seed = combine(0, static_cast<size_t>(kind));
    if (kind == Kind::folder) {
        seed = combine(seed, std::hash<std::string>{}(folder));
    }
    return seed;
}

bool NavigationItem::operator==(const NavigationItem& other) const {
    if (kind != other.kind) {
        return false;
    }
    return kind != Kind::notebook || notebookItem == other.notebookItem;
}

size_t NavigationItem::hash() const {
    size_t seed = combine(0, static_cast<size_t>(kind));
    if (kind == Kind::notebook) {
        seed = combine(seed, notebookItem.hash());
    }
    return seed;
}

}  // namespace korvane
