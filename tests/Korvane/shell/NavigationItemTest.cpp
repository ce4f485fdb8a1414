/*
 * Checks that NavigationItem equality and std::hash agree over a table of pairs covering search,
 * stats and notebook items (all, root, recently deleted and folders by id). In these cases two
 * items are equal only when they are the same kind with the same target, and every equal pair
 * hashes alike.
 */
#include "Korvane/shell/NavigationItem.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace korvane;

TEST(NavigationItem, EqualityAndHashing) {
    using N = NotebookNavigationItem;
    struct Case {
        const char* name;
        NavigationItem first;
        NavigationItem second;
        bool equal;
    };
    const Case cases[] = {
        {"search, search", NavigationItem::search(), NavigationItem::search(), true},
        {"stats, stats", NavigationItem::stats(), NavigationItem::stats(), true},
        {"search, stats", NavigationItem::search(), NavigationItem::stats(), false},
        {"search, all notebooks", NavigationItem::search(), NavigationItem::notebook(N::all()),
         false},
        {"all, root", NavigationItem::notebook(N::all()), NavigationItem::notebook(N::root()),
         false},
        {"recently deleted twice", NavigationItem::notebook(N::recentlyDeleted()),
         NavigationItem::notebook(N::recentlyDeleted()), true},
        {"one folder twice", NavigationItem::notebook(N::inFolder("F-1")),
         NavigationItem::notebook(N::inFolder("F-1")), true},
        {"two folders of one name", NavigationItem::notebook(N::inFolder("F-1")),
         NavigationItem::notebook(N::inFolder("F-2")), false},
        {"folder, root", NavigationItem::notebook(N::inFolder("")),
         NavigationItem::notebook(N::root()), false},
    };
    for (const auto& [name, first, second, equal] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(first == second, equal);
        // Checked both ways round, since == must give the same answer whichever item is on the
        // left.
        EXPECT_EQ(second == first, equal);
        // Hashes are compared only for equal pairs, because unequal items are allowed to share a
        // hash.
        if (equal) {
            EXPECT_EQ(std::hash<NavigationItem>{}(first), std::hash<NavigationItem>{}(second));
        }
    }
    // Every distinct item is its own key.
    std::unordered_set<NavigationItem> items;
    for (const auto& [name, first, second, equal] : cases) {
        items.insert(first);
        items.insert(second);
    }
    // The nine cases hold eight distinct items: search, stats, all, root, recently deleted,
    // folders F-1 and F-2, and the folder with an empty id. Repeats across cases collapse into one
    // key each.
    EXPECT_EQ(items.size(), 8u);
}
