// Notebook stores that cannot be used, at start or once a save finds the file spoiled: the
// notebooks pages say why, nothing that changes notebooks is offered, and work typed before
// the failure can still be copied out before Quit (which warns).

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenuBar>
#include <QMimeData>
#include <QToolButton>

#include <fstream>

#include "Korvane/history/views/HistoryPane.h"
#include "Korvane/notebooks/AddToNotebookMenu.h"
#include "Korvane/notebooks/views/NotebooksPage.h"
#include "Korvane/shell/ApplicationNotebooks.h"
#include "Korvane/shell/views/MainWindow.h"
#include "Korvane/shell/views/WindowMenus.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/Database.h"
#include "main/GuiTestSupport.h"
#include "support/FileSizeLimit.h"
#include "support/HistoryRow.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using korvane::testing::eventually;
using korvane::testing::FullDisk;

namespace {

using Key = FocusedActions::Key;

// Fixture for each test: a temporary folder, a DataService thread, and settings kept in
// Korvane.conf in that folder. Members are built in declaration order, so folder_ exists before
// defaults_ names a file in it, and windows_ is destroyed before notebooks_, which each window
// refers to.
class NotebooksUnavailableTest : public ::testing::Test {
  protected:
    NotebooksUnavailableTest()
        : thread_(std::make_unique<DataService>()),
          defaults_(QString::fromStdString((folder_ / "Korvane.conf").string())) {
        // Stored before any window reads defaults_, since every window in these tests is built
        // later from the same defaults_.
        defaults_.setValue(WindowStartup::firstTimeOpeningKey, false);
    }

    // Every test but the last keeps its notebooks in this one file, and the failure messages are
    // checked to contain this path.
    std::filesystem::path storePath() const { return folder_ / "data.store"; }
    // Random bytes over the file, as a damaged disk leaves it.
    void spoilStore() const {
        // The stream truncates the file and writes 5000 copies of one byte, so nothing of the
        // store's format is left; a load then ends with the store unavailable and the message says
        // "is damaged".
        std::ofstream(storePath(), std::ios::binary) << std::string(5000, '\x5a');
    }
    // A newer version of Korvane took the file over while this one runs.
    void upgradeStoreElsewhere() const {
        // A second connection to the same file while the store is open; setting user_version to 3
        // is what the running store finds at its next save, which the copy test expects to report
        // as "newer version".
        Database database(storePath(), false);
        database.openDatabase();
        database.execute("PRAGMA user_version = 3");
        database.closeDatabase();
    }
    // Replaces notebooks_ and waits for the load; EXPECT rather than ASSERT lets the test go on
    // and fail later if the load never ends. openWindow dereferences notebooks_, so this, or a
    // direct assignment to notebooks_, must come first.
    ApplicationNotebooks& loadNotebooks(
        std::chrono::milliseconds autosaveDelay = std::chrono::seconds(2)) {
        notebooks_ = std::make_unique<ApplicationNotebooks>(storePath(), autosaveDelay);
        EXPECT_TRUE(eventually([&] { return notebooks_->isLoaded(); }));
        return *notebooks_;
    }
    MainWindow& openWindow() {
        // The window is kept in windows_ so it lives to the end of the test; the returned
        // reference stays valid because the unique_ptr's target never moves when the vector grows.
        auto window = std::make_unique<MainWindow>(thread_, *notebooks_, defaults_, nullptr);
        // The login-item switch does nothing here, so the tests never change that setting.
        window->startup().setLoginItemSwitch([](bool) {});
        const auto nothing = [](auto&&...) {};
        // Six no-op handlers: the menus are installed only so menuItem can find their items and
        // read whether they are enabled.
        installWindowMenus(*window, {nothing, nothing, nothing, nothing, nothing, nothing});
        korvane::testing::showActive(*window);
        windows_.push_back(std::move(window));
        return *windows_.back();
    }
    // Searches one level deep, each top-level menu's own items, for an exact, case-sensitive text
    // match; top-level actions without a menu are skipped, and nullptr means no item matched.
    static QAction* menuItem(MainWindow& window, const QString& title) {
        for (QAction* menu : window.menuBar()->actions()) {
            if (menu->menu() == nullptr) {
                continue;
            }
            for (QAction* item : menu->menu()->actions()) {
                if (item->text() == title) {
                    return item;
                }
            }
        }
        return nullptr;
    }
    // Finds the button by its accessible name rather than by type or position; the first match in
    // findChildren order wins, and nullptr means none.
    static QToolButton* newFolderButton(MainWindow& window) {
        for (auto* button : window.findChildren<QToolButton*>()) {
            if (button->accessibleName() == "New Folder") {
                return button;
            }
        }
        return nullptr;
    }
    // Everything that would change notebooks, as the user reaches it in `window`.
    static void expectNothingChangesNotebooks(MainWindow& window, NotebookStore& store) {
        // The key's number is streamed on failure so a failing check says which of the eight keys
        // was still published.
        FocusedActions& actions = window.model().focusedActions();
        for (const Key key :
             {Key::newNotebook, Key::newFolder, Key::deleteNotebook, Key::editNotebook,
              Key::addNoteRow, Key::addCommandRow, Key::deleteRow, Key::moveRowUp}) {
            EXPECT_FALSE(actions.isPublished(key)) << static_cast<int>(key);
        }
        // Checks the item exists before its enabled state is read.
        ASSERT_NE(menuItem(window, "New Notebook"), nullptr);
        EXPECT_FALSE(menuItem(window, "New Notebook")->isEnabled());
        EXPECT_FALSE(menuItem(window, "New Folder")->isEnabled());
        ASSERT_NE(newFolderButton(window), nullptr);
        EXPECT_FALSE(newFolderButton(window)->isEnabled());
        NotebooksPage& page = *window.notebooksPageView();
        // isVisibleTo(&page) asks whether the button would show inside the page, independent of
        // whether the page itself is on screen.
        EXPECT_FALSE(page.newNotebookButton()->isVisibleTo(&page));
        NotebooksListModel& list = page.model();
        // Every listed notebook must refuse renaming, refuse drops and offer an empty context
        // menu.
        for (int row = 0; row < list.rowCount(); ++row) {
            EXPECT_FALSE(list.flags(list.index(row)) & Qt::ItemIsEditable);
            EXPECT_FALSE(list.flags(list.index(row)) & Qt::ItemIsDropEnabled);
            EXPECT_TRUE(list.contextMenu(list.clickedIds(row)).empty());
        }
        // The add-to-notebook menu for a history command "ls": any entry that is not a separator
        // must be disabled.
        const AddToNotebookMenu history(store, AddToNotebookMenu::appendingCommands(store, {"ls"}));
        for (const MenuEntry& entry : history.entries()) {
            EXPECT_FALSE(entry.enabled && entry.kind != MenuEntry::Kind::separator)
                << entry.title.toStdString();
        }
        // Beyond the greyed-out controls, the two add paths are called directly and the notebook
        // count must not change, so the refusal must hold in the actions themselves too.
        const size_t notebooks = store.fetch<Notebook>().size();
        list.addNewNotebook();
        history.addToNewNotebook();
        EXPECT_EQ(store.fetch<Notebook>().size(), notebooks);
    }

    korvane::testing::TemporaryDirectory folder_;
    ServiceThread thread_;
    UserDefaults defaults_;
    // Null until a test loads notebooks; openWindow must not run before then.
    std::unique_ptr<ApplicationNotebooks> notebooks_;
    std::vector<std::unique_ptr<MainWindow>> windows_;
};

// On a first start the window is built while the store still loads: once the load ends, it
// offers what changes notebooks as a window built after the load does.
TEST_F(NotebooksUnavailableTest, AWindowBuiltWhileTheStoreLoadsOffersNotebookChangesOnceLoaded) {
    // Built without waiting, so the window below is built before the load has ended.
    notebooks_ = std::make_unique<ApplicationNotebooks>(storePath());
    // The load ends on this thread's event loop, which runs only once the window is built.
    ASSERT_FALSE(notebooks_->isLoaded());
    MainWindow& window = openWindow();
    // Selecting All puts the notebooks page in front, whose buttons are then checked.
    window.model().setSelectedItem(NavigationItem::notebook(NotebookNavigationItem::all()));
    ASSERT_TRUE(eventually([&] { return notebooks_->isLoaded(); }));
    ASSERT_EQ(notebooks_->store().state(), NotebookStore::State::available);
    // Awaited, because the button is enabled only after the window learns of the finished load.
    EXPECT_TRUE(eventually([&] { return newFolderButton(window)->isEnabled(); }));
    EXPECT_TRUE(menuItem(window, "New Folder")->isEnabled());
    EXPECT_TRUE(menuItem(window, "New Notebook")->isEnabled());
    NotebooksPage& page = *window.notebooksPageView();
    EXPECT_TRUE(page.newNotebookButton()->isVisibleTo(&page));
}

TEST_F(NotebooksUnavailableTest, EveryWindowSaysWhyAndOffersNoChangeOfAStoreThatCannotLoad) {
    // Spoiled before loading, so the store is unavailable from the start.
    spoilStore();
    ApplicationNotebooks& notebooks = loadNotebooks();
    ASSERT_EQ(notebooks.store().state(), NotebookStore::State::unavailable);
    MainWindow& first = openWindow();
    MainWindow& second = openWindow();
    // Two collections times two windows: each of the four combinations must show the unavailable
    // pane and offer no change.
    for (const auto& collection :
         {NotebookNavigationItem::all(), NotebookNavigationItem::recentlyDeleted()}) {
        for (MainWindow* window : {&first, &second}) {
            window->model().setSelectedItem(NavigationItem::notebook(collection));
            NotebooksPage& page = *window->notebooksPageView();
            // ASSERT because the message and buttons checked below are inside this pane.
            ASSERT_TRUE(page.unavailablePane()->isVisible());
            const QString message = page.unavailablePane()->message()->text();
            EXPECT_TRUE(message.contains(QString::fromStdString(storePath().string())))
                << message.toStdString();
            EXPECT_TRUE(message.contains("is damaged")) << message.toStdString();
            EXPECT_FALSE(page.splitter()->isVisible());
            EXPECT_FALSE(page.unavailablePane()->copyButton()->isVisibleTo(&page))
                << "nothing was typed that could be lost";
            expectNothingChangesNotebooks(*window, notebooks.store());
        }
    }
    // Nothing was changed after the failed load, so Quit has nothing to warn about.
    EXPECT_FALSE(notebooks.quitLosesChanges()) << "no unsaved work";
}

TEST_F(NotebooksUnavailableTest, WorkThatCannotBeSavedAnyMoreCanBeCopiedAndQuitWarns) {
    ApplicationNotebooks& notebooks = loadNotebooks();
    NotebookStore& store = notebooks.store();
    auto deploy = std::make_shared<Notebook>("Deploy");
    store.insert(deploy);
    // Row 0 of the Deploy notebook, a command row.
    auto row = std::make_shared<NotebookRow>(0, "make deploy", NotebookRowType::command);
    store.insert(row);
    row->setNotebook(deploy);
    MainWindow& window = openWindow();
    window.model().setSelectedItem(NavigationItem::notebook(NotebookNavigationItem::all()));
    NotebooksPage& page = *window.notebooksPageView();
    // Deploy is the only notebook, so index 0 opens it in the editor.
    page.notebookList()->setCurrentIndex(page.model().index(0));
    ASSERT_NE(page.editor(), nullptr);
    page.editor()->model().setEditing(true);
    bool saved = false;
    // saved becomes true only when the callback gets no error, so the wait below also proves this
    // first save succeeded.
    store.save([&](const auto& error) { saved = !error; });
    ASSERT_TRUE(eventually([&] { return saved; }));

    // Done only after the good save, so the next save is the one that meets the changed file.
    upgradeStoreElsewhere();
    row->setText("make deploy ENV=production");
    store.save();
    // The store goes unavailable after the refused save, while the edit stays in memory as an
    // unsaved change.
    ASSERT_TRUE(eventually([&] { return !store.isAvailable(); }));
    EXPECT_TRUE(store.hasUnsavedChanges());
    ASSERT_TRUE(page.unavailablePane()->isVisible());
    EXPECT_TRUE(page.unavailablePane()->message()->text().contains("newer version"));
    EXPECT_TRUE(page.unavailablePane()->unsavedNotice()->isVisible());
    ASSERT_TRUE(page.unavailablePane()->copyButton()->isVisible());
    // Cleared first so the check below cannot pass on text left from before.
    QGuiApplication::clipboard()->clear();
    page.unavailablePane()->copyButton()->click();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    // The copy holds the edit that never reached the file.
    EXPECT_TRUE(
        QString::fromUtf8(copied->data("text/markdown")).contains("make deploy ENV=production"));
    expectNothingChangesNotebooks(window, store);

    EXPECT_TRUE(notebooks.quitLosesChanges());
}

// A save refused while the store stays usable (the disk is full): every page of the window
// says so over the page, the notebook can be copied, Quit warns, and once there is room again
// the changes are saved on their own and the bar goes.
TEST_F(NotebooksUnavailableTest, ASaveRefusedByAFullDiskIsShownWarnedAtQuitAndTriedAgain) {
    // A 50 ms autosave delay lets both the failed autosave and its retry happen within the waits
    // below.
    ApplicationNotebooks& notebooks = loadNotebooks(std::chrono::milliseconds(50));
    NotebookStore& store = notebooks.store();
    auto deploy = std::make_shared<Notebook>("Deploy");
    store.insert(deploy);
    auto row = std::make_shared<NotebookRow>(0, "make deploy", NotebookRowType::command);
    store.insert(row);
    row->setNotebook(deploy);
    // Waits for the insert of Deploy to be saved, so the only pending change later is the text
    // edit.
    ASSERT_TRUE(eventually([&] { return !store.hasChanges(); }));
    MainWindow& window = openWindow();
    window.model().setSelectedItem(NavigationItem::notebook(NotebookNavigationItem::all()));
    NotebooksPage& page = *window.notebooksPageView();
    page.notebookList()->setCurrentIndex(page.model().index(0));
    ASSERT_NE(page.editor(), nullptr);
    // Hidden before any failure, so its showing below is caused by the full disk.
    EXPECT_FALSE(window.saveFailureBar()->isVisibleTo(&window));

    {
        // The full disk lasts to the end of this block; leaving the block is what gives the retry
        // room again.
        const FullDisk full;
        row->setText("make deploy ENV=production");
        // The store's own autosave, then its tries again.
        ASSERT_TRUE(eventually([&] { return store.saveFailure().has_value(); }))
            << "awaited: a failed save";
    }
    // Read before the event loop runs again, and with it the next try.
    EXPECT_TRUE(store.hasUnsavedChanges());
    // Unlike the newer-version case, the store stays usable after a refused save.
    EXPECT_TRUE(store.isAvailable());
    NotebookSaveFailureBar& bar = *window.saveFailureBar();
    ASSERT_TRUE(bar.isVisible());
    // A positive width shows the bar was laid out, not only flagged visible.
    EXPECT_GT(bar.geometry().width(), 0);
    const QString message = bar.message()->text();
    EXPECT_TRUE(message.contains(QString::fromStdString(storePath().string())))
        << message.toStdString();
    // The bar's message is exactly the store's reason string.
    EXPECT_EQ(message.toStdString(), store.unsavedChangesReason());
    EXPECT_TRUE(bar.unsavedNotice()->text().contains("“Deploy”"));
    // The page's content stays visible, unlike the unavailable pane, which replaces it.
    EXPECT_TRUE(page.splitter()->isVisible()) << "the notebooks can still be used";
    ASSERT_TRUE(bar.copyButton()->isVisible());
    QGuiApplication::clipboard()->clear();
    bar.copyButton()->click();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(
        QString::fromUtf8(copied->data("text/markdown")).contains("make deploy ENV=production"));
    // The same bar over the other pages.
    window.model().setSelectedItem(NavigationItem::stats());
    // Still visible with the stats page shown, so the bar belongs to the window and not to the
    // notebooks page.
    EXPECT_TRUE(bar.isVisible());
    EXPECT_TRUE(notebooks.quitLosesChanges());

    // The retry happens without any call from the test, once the block above has ended.
    ASSERT_TRUE(eventually([&] { return !store.hasChanges(); }))
        << "awaited: the save tried again once there was room";
    EXPECT_FALSE(store.hasUnsavedChanges());
    EXPECT_FALSE(bar.isVisibleTo(&window));
    // Reads the file directly: exactly one row, holding the edited text, shows the retried save
    // really reached disk.
    Database database(storePath(), false);
    database.openDatabase();
    const auto rows = database.execute("SELECT text FROM NotebookRow").rows;
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0][0].text(), "make deploy ENV=production");
    database.closeDatabase();
}

// While saves fail on a full disk, the bar names the shown notebook as it is called now, and a
// new notebook opens as it does with room on the disk.
TEST_F(NotebooksUnavailableTest, WhileSavesFailTheBarFollowsARenameAndANewNotebookOpens) {
    // An hour-long autosave delay means only the explicit save() calls below write anything during
    // the test.
    ApplicationNotebooks& notebooks = loadNotebooks(std::chrono::hours(1));
    NotebookStore& store = notebooks.store();
    auto deploy = std::make_shared<Notebook>("Deploy");
    store.insert(deploy);
    bool saved = false;
    store.save([&](const auto& error) { saved = !error; });
    ASSERT_TRUE(eventually([&] { return saved; }));
    MainWindow& window = openWindow();
    window.model().setSelectedItem(NavigationItem::notebook(NotebookNavigationItem::all()));
    NotebooksPage& page = *window.notebooksPageView();
    page.notebookList()->setCurrentIndex(page.model().index(0));
    ASSERT_EQ(page.model().shownNotebook(), deploy);

    // The disk stays full until the end of the test, so every save from here on fails.
    const FullDisk full;
    deploy->setName("Deploy v2");
    store.save();
    ASSERT_TRUE(eventually([&] { return store.saveFailure().has_value(); }));
    NotebookSaveFailureBar& bar = *window.saveFailureBar();
    ASSERT_TRUE(bar.isVisible());
    // The notice uses the name at the time of the failed save.
    EXPECT_TRUE(bar.unsavedNotice()->text().contains("“Deploy v2”"))
        << bar.unsavedNotice()->text().toStdString();
    deploy->setName("Release");
    // Read with no wait or new save: renaming alone updates the notice to the current name.
    EXPECT_TRUE(bar.unsavedNotice()->text().contains("“Release”"))
        << bar.unsavedNotice()->text().toStdString();

    // Adding a notebook must still work and show it while saves keep failing.
    page.model().addNewNotebook();
    ASSERT_TRUE(eventually([&] {
        const auto shown = page.model().shownNotebook();
        return shown != nullptr && shown != deploy;
    })) << "awaited: the new notebook shown";
    // A new notebook is named "Notebook", and the notice follows it as the shown notebook.
    EXPECT_EQ(page.model().shownNotebook()->name(), "Notebook");
    EXPECT_TRUE(bar.unsavedNotice()->text().contains("“Notebook”"))
        << bar.unsavedNotice()->text().toStdString();
    // Failed saves on a full disk never make the store unavailable.
    EXPECT_TRUE(store.isAvailable());
}

// History's toolbar button is off as its menus' entry is, and says why, with a run selected:
// the reason names the file as it is called, ampersand and quotes too.
TEST_F(NotebooksUnavailableTest, HistorysAddToNotebookButtonSaysWhyItIsOff) {
    // One history run with id "1", so the list has a row to select.
    korvane::testing::insertRow(thread_.service(), {.id = "1", .cmd = "make deploy"});
    // A folder name with an ampersand and double quotes, which the tooltip must show as written.
    const auto odd = folder_ / "R&D \"ops\"";
    std::filesystem::create_directories(odd);
    // Spoiled in the same way as spoilStore, but at this odd path.
    std::ofstream(odd / "data.store", std::ios::binary) << std::string(5000, '\x5a');
    notebooks_ = std::make_unique<ApplicationNotebooks>(odd / "data.store");
    ASSERT_TRUE(eventually([&] { return notebooks_->isLoaded(); }));
    MainWindow& window = openWindow();
    // Selecting search puts the history pane in front.
    window.model().setSelectedItem(NavigationItem::search());
    HistoryPane* pane = window.historyPane();
    ASSERT_NE(pane, nullptr);
    // The history rows arrive asynchronously, so the test waits for at least one before selecting
    // it.
    ASSERT_TRUE(eventually([&] { return pane->list()->model()->rowCount() > 0; }));
    pane->list()->setCurrentIndex(pane->list()->model()->index(0, 0));
    ASSERT_TRUE(pane->list()->selectionModel()->hasSelection());
    QToolButton* button = pane->notebookButton();
    // The button is off even with a run selected, because the store is unavailable.
    EXPECT_FALSE(button->isEnabled());
    const QString shown = korvane::testing::shownToolTip(button->toolTip());
    EXPECT_TRUE(shown.contains("is damaged")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromStdString((odd / "data.store").string())))
        << shown.toStdString();
    // The context menu for run "1"; its Add to Notebook entry must be off with the same tooltip as
    // the button.
    const auto menu = pane->makeContextMenu({"1"});
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) {
        if (action->text() == "Add to Notebook") {
            EXPECT_FALSE(action->isEnabled());
            EXPECT_EQ(action->toolTip(), button->toolTip());
        }
    }
}

}  // namespace
