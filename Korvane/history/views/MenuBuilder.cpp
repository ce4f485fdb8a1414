/*
 * Turns a list of menu entries into QMenu contents, recursing into submenus with the same two
 * factories, so a date or notebook menu can appear at any depth. Either factory may be empty; its
 * entries are then skipped.
 */
#include "Korvane/history/views/MenuBuilder.h"

#include "Korvane/shared/views/Icons.h"

namespace korvane {

void fillMenu(QMenu& menu, const std::vector<MenuEntry>& entries,
              const std::function<QMenu*(QMenu& parent)>& dateMenu,
              const std::function<QMenu*(QMenu& parent)>& notebookMenu) {
    for (const auto& entry : entries) {
        switch (entry.kind) {
            case MenuEntry::Kind::separator:
                menu.addSeparator();
                break;
            case MenuEntry::Kind::dateMenu:
            case MenuEntry::Kind::notebookMenu: {
                // A reference to one of the two factories, chosen by the entry's kind; the
                // function itself is not copied.
                const auto& make =
                    entry.kind == MenuEntry::Kind::dateMenu ? dateMenu : notebookMenu;
                if (make) {
                    // A factory that returns null leaves no trace in the menu, not even an empty
                    // submenu.
                    if (QMenu* submenu = make(menu)) {
                        menu.addMenu(submenu);
                    }
                }
                break;
            }
            case MenuEntry::Kind::submenu: {
                // A disabled submenu is still filled, so its children exist and show greyed out.
                QMenu* submenu = menu.addMenu(icons::named(entry.icon), entry.title);
                submenu->setEnabled(entry.enabled);
                fillMenu(*submenu, entry.children, dateMenu, notebookMenu);
                break;
            }
            case MenuEntry::Kind::action: {
                QAction* action = menu.addAction(icons::named(entry.icon), entry.title);
                action->setEnabled(entry.enabled);
                // Only entries that carry a checked value become checkable; the rest stay plain
                // actions.
                if (entry.checked) {
                    action->setCheckable(true);
                    action->setChecked(*entry.checked);
                }
                if (entry.action) {
                    // The menu is the connection's context, so the connection ends with the menu;
                    // the lambda holds its own copy of the entry's function, so it does not depend
                    // on `entries` outliving the call.
                    QObject::connect(action, &QAction::triggered, &menu,
                                     [run = entry.action] { run(); });
                }
                break;
            }
        }
    }
}

}  // namespace korvane
