#include "Screenshots/ApplicationScenes.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>

#include "Korvane/history/SearchViewModel.h"
#include "Korvane/shell/SyncStoreFile.h"
#include "Korvane/shell/views/Alerts.h"
#include "Korvane/shell/views/MainWindow.h"
#include "Korvane/shell/views/SearchBar.h"
#include "Korvane/shell/views/SettingsWindow.h"
#include "Korvane/shell/views/TraySearch.h"
#include "Korvane/shell/views/WindowMenus.h"
#include "KorvaneKit/Configuration.h"
#include "KorvaneKit/platform/AgentSyncStatus.h"
#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/platform/RunningApplications.h"
#include "Screenshots/SceneSupport.h"

namespace korvane::screenshots {

namespace {

// A page of the window background holding `content` at its top left.
std::unique_ptr<QWidget> backgroundPage(QWidget* content) {
    auto page = std::make_unique<QWidget>();
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(12, 12, 12, 12);
    content->setParent(page.get());
    content->setWindowFlags(Qt::Widget);
    layout->addWidget(content, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addStretch(1);
    return page;
}

std::unique_ptr<QWidget> traySearch(SceneContext&) {
    auto* popup = std::make_unique<TraySearchPopup>().release();
    popup->field()->setText("git log");
    return backgroundPage(popup);
}

// The Edit menu beside its Notebook submenu, in a window whose notebook page offers the
// notebook's actions and a row's, but no row to move up (the first row is selected).
std::unique_ptr<QWidget> editNotebookMenu(SceneContext& context) {
    auto page = std::make_unique<QWidget>();
    page->setAutoFillBackground(true);
    auto* window = std::make_unique<MainWindow>(context.dataService, context.notebooks,
                                                context.defaults, nullptr, context.clock)
                       .release();
    window->setParent(page.get(), Qt::Window);
    const auto nothing = [](auto&&...) {};
    installWindowMenus(*window, {nothing, nothing, nothing, nothing, nothing, nothing});
    using Key = FocusedActions::Key;
    for (const Key key :
         {Key::deleteNotebook, Key::editNotebook, Key::addNoteRow, Key::addCommandRow,
          Key::deleteRow, Key::moveRowDown, Key::moveRowToBottom}) {
        window->model().focusedActions().publish(key, [] {});
    }
    QMenu* edit = window->editMenu();
    QMenu* notebook = nullptr;
    for (QAction* item : edit->actions()) {
        if (item->menu() != nullptr) {
            notebook = item->menu();
        }
    }
    auto* layout = new QHBoxLayout(page.get());
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(0);
    for (QMenu* menu : {edit, notebook}) {
        menu->setParent(page.get());
        menu->setWindowFlags(Qt::Widget);
        emit menu->aboutToShow();
        menu->setFixedSize(menu->sizeHint());
    }
    layout->addWidget(edit, 0, Qt::AlignTop);
    // The submenu opens beside its item.
    auto* column = new QVBoxLayout;
    column->addSpacing(edit->actionGeometry(notebook->menuAction()).top());
    column->addWidget(notebook);
    column->addStretch(1);
    layout->addLayout(column);
    layout->addStretch(1);
    return page;
}

// The Edit menu of a window on History after a visit to Statistics: one Copy, in its place.
std::unique_ptr<QWidget> editHistoryMenu(SceneContext& context) {
    auto page = std::make_unique<QWidget>();
    page->setAutoFillBackground(true);
    resetHistoryChoices(context.defaults);
    auto* window = std::make_unique<MainWindow>(context.dataService, context.notebooks,
                                                context.defaults, nullptr, context.clock)
                       .release();
    window->setParent(page.get(), Qt::Window);
    const auto nothing = [](auto&&...) {};
    installWindowMenus(*window, {nothing, nothing, nothing, nothing, nothing, nothing});
    window->model().setSelectedItem(NavigationItem::stats());
    window->model().setSelectedItem(NavigationItem::search());
    QMenu* edit = window->editMenu();
    auto* layout = new QHBoxLayout(page.get());
    layout->setContentsMargins(12, 12, 12, 12);
    edit->setParent(page.get());
    edit->setWindowFlags(Qt::Widget);
    emit edit->aboutToShow();
    edit->setFixedSize(edit->sizeHint());
    layout->addWidget(edit, 0, Qt::AlignTop);
    layout->addStretch(1);
    return page;
}

// Two bars: empty with its prompt, and with text and its clear button.
std::unique_ptr<QWidget> searchBars(SceneContext&) {
    auto page = std::make_unique<QWidget>();
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(new SearchBar(QObject::tr("Search…")));
    auto* typed = new SearchBar(QObject::tr("Search…"));
    typed->lineEdit()->setText("git push");
    layout->addWidget(typed);
    layout->addStretch(1);
    return page;
}

// The main window with "Running in background" on and no store named in cloud.json.
std::unique_ptr<QWidget> syncNotSetUp(SceneContext& context) {
    context.dataService.service().saveCloudKitSyncConfiguration({.enabled = true});
    std::filesystem::remove(syncStoreFile());
    auto window = std::make_unique<MainWindow>(context.dataService, context.notebooks,
                                               context.defaults, nullptr, context.clock);
    window->startup().setLoginItemSwitch([](bool) {});
    return window;
}

void showSyncNotSetUp(QWidget& widget, SceneContext& context) {
    auto& window = static_cast<MainWindow&>(widget);
    bool refreshed = false;
    window.model().refresh([&refreshed] { refreshed = true; });
    settle([&] { return refreshed && window.model().isSyncNotSetUp(); });
    // The other scenes show a window without sync.
    context.dataService.service().saveCloudKitSyncConfiguration({.enabled = false});
}

// The window at its narrowest with sync not set up and two of History's filter chips.
void showNarrowWithTwoChips(QWidget& widget, SceneContext& context) {
    auto& window = static_cast<MainWindow&>(widget);
    SearchViewModel& search = window.model().searchVM();
    search.setFilterSessionId("S-2026-0412");
    search.setFilterWorkingDirectory("/home/ann/src/korvane");
    // The fixture's clock stands still: search now rather than after the pause.
    search.runSearch();
    settle([&] { return !search.isSearching(); });
    showSyncNotSetUp(widget, context);
    QApplication::processEvents();
}

// The main window with sync on and a store named, whose agent cannot sync: the user let others
// read the account's key.
void showSyncStopped(QWidget& widget, SceneContext& context) {
    auto& window = static_cast<MainWindow&>(widget);
    context.dataService.service().saveCloudKitSyncConfiguration({.enabled = true});
    std::filesystem::create_directories(syncStoreFile().parent_path());
    std::ofstream(syncStoreFile()) << R"({"backend": "sqlite:/home/ann/sync/korvane.sqlite"})";
    const auto container = paths::containerDirectory();
    agentSyncStatus::write(container,
                           "the key file /home/ann/.config/korvane/keys/"
                           "3F2A9C1E-7B4D-4E8A-9F10-2C6D8B5E4A71.key may be read by other users "
                           "and is not used: make it private (chmod 600)");
    {
        const runningApplications::Presence agent(configuration::agentBundleIdentifier);
        bool refreshed = false;
        window.model().refresh([&refreshed] { refreshed = true; });
        settle([&] { return refreshed && window.model().isSyncStopped(); });
    }
    // The other scenes show a window without sync.
    agentSyncStatus::write(container, "");
    std::filesystem::remove(syncStoreFile());
    context.dataService.service().saveCloudKitSyncConfiguration({.enabled = false});
}

}  // namespace

std::vector<Scene> applicationScenes() {
    return {
        {"tray-search", QSize(360, 160), traySearch, {}},
        {"location-warning",
         QSize(520, 170),
         [](SceneContext&) { return dialogPage(alerts::locationWarning()); },
         {}},
        {"menu-edit-notebook", QSize(640, 450), editNotebookMenu, {}},
        {"menu-edit-history", QSize(240, 250), editHistoryMenu, {}},
        {"check-for-updates",
         QSize(460, 110),
         [](SceneContext&) { return dialogPage(alerts::updatesInformation(nullptr)); },
         {}},
        {"search-bar", QSize(360, 110), searchBars, {}},
        {"sync-not-set-up", MainWindow::initialSize, syncNotSetUp, showSyncNotSetUp},
        {"toolbar-narrow-two-chips", QSize(764, 560), syncNotSetUp, showNarrowWithTwoChips},
        {"sync-stopped", MainWindow::initialSize, syncNotSetUp, showSyncStopped},
        {"startup-database-error",
         QSize(560, 170),
         [](SceneContext&) {
             return dialogPage(alerts::startupFailure(
                 "Cannot open the database “/home/ann/.local/share/korvane/Korvane/db.sqlite”: "
                 "file is not a database."));
         },
         {}},
    };
}

}  // namespace korvane::screenshots
