/*
 * Builds two main-window scenes, each with a context menu and a submenu open. Popups are separate
 * windows, so they are reparented into the main window as child widgets. embedMenu places one
 * menu, and openSubmenu finds a titled entry, highlights it, emits aboutToShow and places the
 * submenu beside its parent. The Move To scene writes its own folders and notebooks into a fresh
 * scene store before the window is built. The Add To Notebook scene uses the context's notebooks
 * and turns the History inspector on first.
 */
#include "Screenshots/NotebookMenuScenes.h"

#include <QApplication>
#include <QMenu>

#include "Korvane/history/views/HistoryPane.h"
#include "Korvane/history/views/MenuBuilder.h"
#include "Korvane/notebooks/views/NotebooksPage.h"
#include "Korvane/shell/views/MainWindow.h"
#include "KorvaneKit/notebooks/Folder.h"
#include "Screenshots/NotebookScenes.h"
#include "Screenshots/SceneSupport.h"

namespace korvane::screenshots {

namespace {

// Folders "A&B", "Ops" and "Scripts"; "Deploy" and "Rollback" in Ops, "Scratch" in none.
void writeFolders(NotebookStore& store) {
    // All inserts happen inside one performChange. Folders are kept in a map by name so that each
    // notebook pair can look its folder up. A null folder leaves the notebook in none. Every
    // notebook fetched afterwards gets one command row naming it.
    store.performChange([&store] {
        std::map<std::string, std::shared_ptr<Folder>> folders;
        for (const char* name : {"Ops", "A&B", "Scripts"}) {
            folders[name] = std::make_shared<Folder>(name);
            store.insert(folders[name]);
        }
        const std::pair<const char*, const char*> notebooks[] = {
            {"Deploy", "Ops"}, {"Rollback", "Ops"}, {"Scratch", nullptr}};
        for (const auto& [name, folder] : notebooks) {
            auto notebook = std::make_shared<Notebook>(name);
            store.insert(notebook);
            if (folder != nullptr) {
                // operator[] would add an empty entry for an unknown name, but every folder named
                // in the table is one of the three inserted above.
                notebook->setFolder(folders[folder]);
            }
        }
        for (const auto& notebook : store.fetch<Notebook>()) {
            appendCommandRows({"kubectl get pods -n " + notebook->name()}, notebook, store);
        }
    });
}

// A popup drawn inside the window at `position` (window coordinates), as the user sees it
// open; popups are windows of their own, which a picture of the window leaves out.
void embedMenu(QWidget& window, QMenu* menu, QPoint position) {
    // With Qt::Widget the popup becomes an ordinary child and is drawn as part of the window.
    // adjustSize sizes it to its actions before it is shown, and raise puts it above the window's
    // other children.
    menu->setParent(&window, Qt::Widget);
    menu->move(position);
    menu->adjustSize();
    menu->show();
    menu->raise();
}

// Highlights the entry `title` of the shown `menu` and draws its submenu beside it.
QMenu* openSubmenu(QWidget& window, QMenu& menu, const QString& title) {
    // Only entries that carry a submenu can match. The function returns null when no such entry
    // has that text.
    for (QAction* action : menu.actions()) {
        if (action->menu() != nullptr && action->text() == title) {
            menu.setActiveAction(action);
            QMenu* submenu = action->menu();
            // Emitting aboutToShow by hand runs whatever is connected to it, as a real popup
            // would, before embedMenu sizes the submenu.
            emit submenu->aboutToShow();
            const QRect entry = menu.actionGeometry(action);
            // The submenu starts 4 pixels inside the parent's right edge, level with the entry.
            // For example, a 200-pixel menu with an entry top of 48 puts the submenu at (196, 48)
            // in menu coordinates, which are then mapped to the window.
            embedMenu(window, submenu, menu.mapTo(&window, QPoint(menu.width() - 4, entry.top())));
            return submenu;
        }
    }
    return nullptr;
}

// Each call takes a new scene store, so the folders written here stay out of every other scene's
// store.
std::unique_ptr<QWidget> moveToWindow(SceneContext& context) {
    ApplicationNotebooks& notebooks = sceneStore();
    writeFolders(notebooks.store());
    auto window = std::make_unique<MainWindow>(context.dataService, notebooks, context.defaults,
                                               nullptr, context.clock);
    window->startup().setLoginItemSwitch([](bool) {});
    return window;
}

// All Notebooks with "Deploy" selected and its context menu open on "Move to": Ops, where it
// is, is off.
void openingMoveTo(QWidget& widget, SceneContext&) {
    auto& window = static_cast<MainWindow&>(widget);
    // Waits until the window model reports a history count before navigating.
    settle([&] { return window.model().totalHistoryCount().has_value(); });
    window.model().setSelectedItem(NavigationItem::notebook(NotebookNavigationItem::all()));
    NotebooksPage& page = *window.notebooksPageView();
    int selected = 0;
    // If two rows shared the name, the last one would be both the selected row and the row whose
    // menu opens.
    for (int row = 0; row < page.model().rowCount(); ++row) {
        if (page.model().notebookAt(row)->name() == "Deploy") {
            selected = row;
            page.notebookList()->setCurrentIndex(page.model().index(row));
        }
    }
    settle([] { return true; });
    QListView* list = page.notebookList();
    const QRect row = list->visualRect(page.model().index(selected));
    auto* menu = new QMenu(&widget);
    // The menu's actions come from the page model for the ids of that row, as if the row had been
    // clicked.
    fillMenu(*menu, page.model().contextMenu(page.model().clickedIds(selected)));
    // The menu opens at the row's centre, mapped from the list's viewport into window coordinates.
    embedMenu(widget, menu, list->viewport()->mapTo(&widget, row.center()));
    openSubmenu(widget, *menu, QStringLiteral("Move to"));
}

// History with a run's context menu open on "Add to Notebook" and on the folder "Deploy".
void openingAddToNotebook(QWidget& widget, SceneContext&) {
    auto& window = static_cast<MainWindow&>(widget);
    settle([&] { return window.model().totalHistoryCount().has_value(); });
    window.model().setSelectedItem(NavigationItem::search());
    auto& model = window.model().searchVM();
    settle([&] { return model.isLoaded(); });
    // This selects row 1, the second search result. at() throws if fewer than two results have
    // loaded.
    model.setSelectedItemIDs({model.items().at(1).id()});
    settle([] { return true; });
    HistoryPane* pane = window.historyPane();
    const QRect row = pane->list()->visualRect(pane->list()->model()->index(1, 0));
    // The menu opens a third of the row's width left of its centre. For example, a 600-pixel row
    // centred at x 300 opens at x 100.
    const QPoint at =
        pane->list()->viewport()->mapTo(&widget, row.center() - QPoint(row.width() / 3, 0));
    // release() gives up the unique_ptr, and embedMenu then makes the window the menu's parent.
    QMenu* menu = pane->makeContextMenu(model.selectedItemIDs()).release();
    embedMenu(widget, menu, at);
    // The folder's submenu is opened only when the Add to Notebook entry was found.
    if (QMenu* notebooks = openSubmenu(widget, *menu, QStringLiteral("Add to Notebook"))) {
        openSubmenu(widget, *notebooks, QStringLiteral("Deploy"));
    }
}

}  // namespace

std::vector<Scene> notebookMenuScenes() {
    return {
        {"notebooks-move-to-menu", MainWindow::initialSize, moveToWindow, openingMoveTo},
        {"add-to-notebook-menu", MainWindow::initialSize,
         [](SceneContext& context) -> std::unique_ptr<QWidget> {
             // The inspector key is set before MainWindow is constructed from these defaults.
             context.defaults.setValue(HistoryPaneModel::inspectorKey, true);
             auto window = std::make_unique<MainWindow>(context.dataService, context.notebooks,
                                                        context.defaults, nullptr, context.clock);
             window->startup().setLoginItemSwitch([](bool) {});
             return window;
         },
         openingAddToNotebook},
    };
}

}  // namespace korvane::screenshots
