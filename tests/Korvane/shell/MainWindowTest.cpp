/*
 * Drives a shown, active main window over a temporary notebook store through its sidebar, menus,
 * toolbar, titles, alerts and History and Statistics pages, checking what the user would see. Data
 * goes in either straight into the notebook store or through onService, which runs work on the
 * data service's thread and waits for it. Message boxes are found with openBox and answered by
 * button text. Tests that show statistics build a store from a fake query port and a manual clock,
 * and reset the window before that store goes out of scope.
 */
#include "Korvane/shell/views/MainWindow.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "../insights/FakeQueryPort.h"
#include "Korvane/insights/views/ElidedLabel.h"
#include "Korvane/inspector/views/CommandInspector.h"
#include "Korvane/shared/views/InlineRenameField.h"
#include "Korvane/shell/SyncStoreFile.h"
#include "KorvaneKit/Configuration.h"
#include "KorvaneKit/platform/RunningApplications.h"
#include "KorvaneQtSupport/Translations.h"
#include "main/GuiTestSupport.h"
#include "shell/WindowTestEnvironment.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using korvane::testing::eventually;

namespace {

// A shown, active main window past its first run, over a temporary notebook store.
class MainWindowTest : public ::testing::Test, protected korvane::testing::WindowTestEnvironment {
  protected:
    // The window comes from the shared environment and is shown and activated at once, so focus,
    // visibility and title checks see it as a user would.
    MainWindowTest() : window_(newWindow()) { korvane::testing::showActive(*window_); }

    // The folder goes straight into the notebook store; the returned pointer lets a test rename or
    // delete it and see the window follow.
    std::shared_ptr<Folder> addFolder(const std::string& name) {
        auto folder = std::make_shared<Folder>(name);
        notebooks_.store().insert(folder);
        return folder;
    }
    // The index comes from the window's sidebar model, so a test can check that a row is there
    // again, as the undo test does with isValid.
    QModelIndex row(const NavigationItem& item) { return window_->sidebarModel().indexOf(item); }
    // The open message box of the window, once it is shown.
    QMessageBox* openBox() {
        // Polls until a message box child is visible; callers assert the result is not null before
        // using it.
        QMessageBox* box = nullptr;
        eventually([&] {
            box = window_->findChild<QMessageBox*>();
            return box != nullptr && box->isVisible();
        });
        return box;
    }
    // Returns nullptr when no button has that text.
    static QAbstractButton* button(QMessageBox* box, const QString& text) {
        for (QAbstractButton* candidate : box->buttons()) {
            if (candidate->text() == text) {
                return candidate;
            }
        }
        return nullptr;
    }

    // Runs `work` on the data service's thread and waits until it is done.
    void onService(std::function<void(DataService&)> work) {
        // done lives on this frame; the completion callback sets it, and the wait below keeps the
        // frame alive until that happens.
        bool done = false;
        thread_.run<bool>(
            &context_, {},
            [work = std::move(work)](DataService& service, std::stop_token) {
                work(service);
                return true;
            },
            [&done](JobResult<bool>) { done = true; });
        ASSERT_TRUE(eventually([&] { return done; }));
    }

    // The object the service job's completion is tied to.
    QObject context_;
    std::unique_ptr<MainWindow> window_;
};

}  // namespace

TEST_F(MainWindowTest, LayoutTitlesAndPagesFollowTheSelection) {
    // 160 + 600 is the least width the minimum size hint may report.
    EXPECT_EQ(window_->size(), MainWindow::initialSize);
    EXPECT_GE(window_->minimumSizeHint().width(), 160 + 600);
    EXPECT_FALSE(window_->toolbar()->isMovable());
    EXPECT_EQ(window_->windowTitle(), "Korvane");

    window_->sidebar()->setFocus();
    // The sidebar starts on History at page 0, so one Down lands on Statistics, page 1.
    QTest::keyClick(window_->sidebar(), Qt::Key_Down);
    EXPECT_EQ(window_->model().selectedItem(), NavigationItem::stats());
    EXPECT_EQ(window_->windowTitle(), "Statistics — Korvane");
    EXPECT_EQ(window_->pages()->currentIndex(), 1);

    QTest::keyClick(window_->sidebar(), Qt::Key_Down);
    EXPECT_EQ(window_->model().selectedItem(),
              NavigationItem::notebook(NotebookNavigationItem::all()))
        << "the section header is skipped";
    EXPECT_EQ(window_->windowTitle(), "All Notebooks");

    // Clearing the selection falls back to the History page at index 0.
    window_->model().setSelectedItem(std::nullopt);
    EXPECT_EQ(window_->pages()->currentIndex(), 0) << "no selection shows History";
}

TEST_F(MainWindowTest, FolderRenamedInPlaceWithF2) {
    const auto work = addFolder("Work");
    const auto item = NavigationItem::notebook(NotebookNavigationItem::inFolder(work->id()));
    window_->model().setSelectedItem(item);
    window_->sidebar()->setFocus();
    QTest::keyClick(window_->sidebar(), Qt::Key_F2);
    auto* field = window_->sidebar()->findChild<InlineRenameField*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "Work");
    // Ctrl+A selects the whole current name, so the typed text replaces it instead of adding to
    // it.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, "  Archive ");
    QTest::keyClick(field, Qt::Key_Return);
    // The spaces around "  Archive " are trimmed before the name is stored.
    EXPECT_EQ(work->name(), "Archive");
    EXPECT_EQ(row(item).data().toString(), "Archive");
    EXPECT_EQ(window_->model().selectedItem(), item);
}

TEST_F(MainWindowTest, DeletingTheSelectedFolderThroughItsMenuSelectsAllNotebooks) {
    const auto work = addFolder("Work");
    const auto item = NavigationItem::notebook(NotebookNavigationItem::inFolder(work->id()));
    window_->model().setSelectedItem(item);
    // A folder row's context menu has exactly one action, Delete.
    auto menu = window_->sidebar()->contextMenu(row(item));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Delete");
    menu->actions()[0]->trigger();

    QMessageBox* box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Delete folder \"Work\"?");
    // Window modality keeps the box tied to this window alone.
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    button(box, "Delete")->click();
    EXPECT_TRUE(work->isDeleted());
    EXPECT_EQ(window_->model().selectedItem(),
              NavigationItem::notebook(NotebookNavigationItem::all()));
    EXPECT_EQ(window_->sidebar()->currentIndex(),
              row(NavigationItem::notebook(NotebookNavigationItem::all())));

    // One Edit ▸ Undo brings the folder back.
    EXPECT_EQ(window_->undoAction()->text(), "Undo Delete Folder");
    // Undo restores the folder, and its sidebar row comes back with it.
    window_->undoAction()->trigger();
    EXPECT_FALSE(work->isDeleted());
    EXPECT_TRUE(row(item).isValid());
    EXPECT_EQ(window_->redoAction()->text(), "Redo Delete Folder");
}

TEST_F(MainWindowTest, CancelledConfirmationChangesNothing) {
    // English plurals come from the application's English catalog.
    const auto english = installTranslations(
        QLocale("en_US"), QStringLiteral(KORVANE_BIN_DIR) + QStringLiteral("/translations"));
    // Moving one notebook to the trash gives Recently Deleted a count of one, which the plural in
    // the erase prompt reads.
    auto notebook = std::make_shared<Notebook>("Old");
    notebooks_.store().insert(notebook);
    notebook->moveToTrashOrDelete(notebooks_.store());
    const auto trash = NavigationItem::notebook(NotebookNavigationItem::recentlyDeleted());
    auto menu = window_->sidebar()->contextMenu(row(trash));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions()[0]->text(), "Erase Recently Deleted");
    // The History row has no context menu, so none is returned.
    EXPECT_EQ(window_->sidebar()->contextMenu(row(NavigationItem::search())), nullptr);
    menu->actions()[0]->trigger();
    QMessageBox* box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Erase 1 notebook permanently?");
    // Escape cancels, so the notebook stays in Recently Deleted and is not erased: isDeleted stays
    // false.
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_FALSE(notebook->isDeleted());
}

TEST_F(MainWindowTest, RowsNameTheirBadgeForAssistiveTechnology) {
    auto notebook = std::make_shared<Notebook>("Deploy");
    notebooks_.store().insert(notebook);
    // With one notebook inserted, the accessible text joins the row's title and its badge count:
    // "All Notebooks, 1".
    EXPECT_EQ(row(NavigationItem::notebook(NotebookNavigationItem::all()))
                  .data(Qt::AccessibleTextRole)
                  .toString(),
              "All Notebooks, 1");
}

TEST_F(MainWindowTest, ErrorsShowInAPlainTextAlert) {
    // The markup must show as literal text, which the plain text format checked below ensures.
    window_->model().show(ApplicationError::userError("<b>x</b>"));
    QMessageBox* box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), "<b>x</b>");
    box->button(QMessageBox::Ok)->click();
    // Clicking OK clears the model's error flag, so the alert does not come back.
    EXPECT_FALSE(window_->model().showError());
}

TEST_F(MainWindowTest, NewFolderIsSelectedAndUndoneAsOneStep) {
    // The new folder takes the default name "Folder", the sidebar's current row follows the new
    // selection, and adding and selecting undo together.
    window_->sidebarModel().addNewFolder();
    const auto folders = notebooks_.store().fetch<Folder>();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0]->name(), "Folder");
    EXPECT_EQ(window_->sidebar()->currentIndex(), row(*window_->model().selectedItem()));
    EXPECT_EQ(window_->undoAction()->text(), "Undo Add New Folder");
    window_->undoAction()->trigger();
    EXPECT_TRUE(notebooks_.store().fetch<Folder>().empty());
}

// The button, the File menu's command (its shortcut): either way the keyboard ends up in the
// new folder's name field with its name selected, so typing names it.
TEST_F(MainWindowTest, ANewFolderOpensItsNameFieldWithTheKeyboardInIt) {
    QToolButton* button = nullptr;
    // The toolbar button is found by its accessible name; the last match wins.
    for (QToolButton* candidate : window_->findChildren<QToolButton*>()) {
        if (candidate->accessibleName() == "New Folder") {
            button = candidate;
        }
    }
    ASSERT_NE(button, nullptr);
    // Two ways to add a folder: clicking the toolbar button, or triggering the newFolder focused
    // action that the File menu command uses.
    const std::function<void()> adding[] = {
        [&] {
            button->setFocus();
            QTest::mouseClick(button, Qt::LeftButton);
        },
        [&] {
            EXPECT_TRUE(window_->model().focusedActions().trigger(FocusedActions::Key::newFolder));
        },
    };
    const char* names[] = {"Work", "Ops"};
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        adding[way]();
        // Whichever way was used, the keyboard must end up in the rename field.
        auto* field = qobject_cast<InlineRenameField*>(QApplication::focusWidget());
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->isVisible());
        EXPECT_EQ(field->text(), "Folder");
        // The whole default name is selected, so the typed name replaces it rather than being
        // appended.
        EXPECT_EQ(field->selectedText(), "Folder");
        QTest::keyClicks(field, names[way]);
        QTest::keyClick(field, Qt::Key_Return);
        const auto selected = window_->model().selectedItem();
        ASSERT_TRUE(selected.has_value());
        // The selected item names the new folder by id, which is looked up in the store to read
        // its stored name.
        const auto folder = notebooks_.store().object<Folder>(selected->notebookItem.folder);
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(folder->name(), names[way]);
        EXPECT_EQ(window_->windowTitle(), names[way]);
    }
}

// Renamed in the sidebar, or anywhere else (another window, another computer): the title
// follows at once, whether the page shows the folder or one of its notebooks.
TEST_F(MainWindowTest, TheWindowTitleFollowsARenameOfWhatIsShown) {
    const auto work = addFolder("Work");
    const auto item = NavigationItem::notebook(NotebookNavigationItem::inFolder(work->id()));
    window_->model().setSelectedItem(item);
    EXPECT_EQ(window_->windowTitle(), "Work");
    window_->sidebar()->setFocus();
    QTest::keyClick(window_->sidebar(), Qt::Key_F2);
    auto* field = window_->sidebar()->findChild<InlineRenameField*>();
    ASSERT_NE(field, nullptr);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, "Archive");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(window_->windowTitle(), "Archive");
    // Setting the name straight on the folder, not through the sidebar, stands for a rename made
    // elsewhere; the title must still follow.
    work->setName("Ops");
    EXPECT_EQ(window_->windowTitle(), "Ops");

    auto deploy = std::make_shared<Notebook>("Deploy");
    notebooks_.store().insert(deploy);
    // Putting the notebook in the shown folder gives the notebooks page its single row; selecting
    // that row titles the window with the notebook's name.
    deploy->setFolder(work);
    NotebooksPage& page = *window_->notebooksPageView();
    ASSERT_EQ(page.model().rowCount(), 1);
    page.notebookList()->setCurrentIndex(page.model().index(0));
    EXPECT_EQ(window_->windowTitle(), "Deploy — Notebook");
    deploy->setName("Release");
    EXPECT_EQ(window_->windowTitle(), "Release — Notebook");
}

// The page under the toolbar stays where it is when the statistics' period picker comes and
// goes with its page.
TEST_F(MainWindowTest, TheToolbarKeepsOneHeightOnEveryPage) {
    // A fake query port, a manual clock and a UTC Gregorian calendar keep the statistics store off
    // real data and real time.
    korvane::testing::FakeQueryPort port;
    ManualClock clock;
    InsightsStore store(port, clock, [] { return Calendar::gregorian("UTC"); });
    window_->showStatistics(store);
    StatisticsPage* page = window_->statistics();
    ASSERT_NE(page, nullptr);
    // Events run first so pending layouts settle; then the page stack's origin is mapped into
    // window coordinates.
    const auto pageTop = [&] {
        QApplication::processEvents();
        return window_->pages()->mapTo(window_.get(), QPoint(0, 0)).y();
    };
    const int historyTop = pageTop();
    const int toolbarHeight = window_->toolbar()->height();
    // The toolbar is already tall enough for the period picker while the picker is hidden, so
    // showing it cannot push the page down.
    EXPECT_GE(toolbarHeight, page->periodPicker()->sizeHint().height());

    window_->model().setSelectedItem(NavigationItem::stats());
    ASSERT_TRUE(eventually([&] { return page->periodPicker()->isVisible(); }));
    EXPECT_EQ(pageTop(), historyTop);
    EXPECT_EQ(window_->toolbar()->height(), toolbarHeight);
    // Answers the queries the shown page started, with empty results.
    port.answerAllEmpty();

    window_->model().setSelectedItem(NavigationItem::search());
    ASSERT_TRUE(eventually([&] { return !page->periodPicker()->isVisible(); }));
    EXPECT_EQ(pageTop(), historyTop);
    // The store goes before the fixture's window would.
    window_.reset();
}

// The selection of the current row is one plain band, with no frame inside it, and whatever
// lies on it (icon, title, badge) is drawn in the selection's text colour: every pixel of the
// row is the selection's colour, its text colour or a blend of the two.
TEST_F(MainWindowTest, TheSelectedRowIsDrawnOnceWithItsIconInTheSelectedTextColour) {
    // A folder and a trashed notebook make the folder row and the Recently Deleted row appear
    // alongside History.
    const auto work = addFolder("Work");
    auto old = std::make_shared<Notebook>("Old");
    notebooks_.store().insert(old);
    old->moveToTrashOrDelete(notebooks_.store());
    SidebarView* sidebar = window_->sidebar();
    const QPalette palette = sidebar->palette();
    // The band and the ink are taken from the active palette, since the window is active.
    const QColor band = palette.color(QPalette::Active, QPalette::Highlight);
    const QColor ink = palette.color(QPalette::Active, QPalette::HighlightedText);
    // How far a colour lies from the blends of the band and the ink.
    const auto offTheSelection = [&](QColor colour) {
        // Projects the colour onto the RGB segment from band to ink, clamps t to [0, 1] and
        // returns the distance to the nearest blend. With band (0,0,255) and ink (255,255,255), d
        // is (255,255,0); (128,128,255) gives t = 128/255 and distance 0, while (255,0,0) gives t
        // = 0.5 and distance about 312.
        const double dr = ink.red() - band.red(), dg = ink.green() - band.green(),
                     db = ink.blue() - band.blue();
        const double r = colour.red() - band.red(), g = colour.green() - band.green(),
                     b = colour.blue() - band.blue();
        const double t =
            std::clamp((r * dr + g * dg + b * db) / (dr * dr + dg * dg + db * db), 0.0, 1.0);
        return std::hypot(r - t * dr, g - t * dg, b - t * db);
    };
    for (const auto& item : {NavigationItem::search(),
                             NavigationItem::notebook(NotebookNavigationItem::inFolder(work->id())),
                             NavigationItem::notebook(NotebookNavigationItem::recentlyDeleted())}) {
        window_->model().setSelectedItem(item);
        // The keyboard reached the sidebar: the style would draw its focus frame.
        sidebar->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(eventually([&] { return sidebar->hasFocus(); }));
        const QRect rect = sidebar->visualRect(row(item));
        ASSERT_FALSE(rect.isEmpty());
        // Only the row's own rectangle is grabbed from the viewport, so neighbouring rows do not
        // count.
        const QImage image = sidebar->viewport()->grab(rect).toImage();
        double worst = 0;
        QPoint where;
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor colour = image.pixelColor(x, y);
                const double off = offTheSelection(colour);
                // The worst pixel and its position are kept so a failure names where it was found.
                if (off > worst) {
                    worst = off;
                    where = QPoint(x, y);
                }
                // Counts every pixel that is not exactly the band colour, meaning something was
                // drawn there.
                inked += colour != band ? 1 : 0;
            }
        }
        // A distance under 8 RGB units leaves room for rounding in blended edges, but not for a
        // frame colour.
        EXPECT_LT(worst, 8.0) << row(item).data().toString().toStdString() << " at " << where.x()
                              << "," << where.y();
        // More than 40 pixels off the band show that the icon and title were drawn at all.
        EXPECT_GT(inked, 40) << "the icon and the title are drawn";
    }
}

TEST_F(MainWindowTest, HistoryFilterChipsAndTheWindowTitle) {
    auto& search = window_->model().searchVM();
    ASSERT_NE(window_->historyPane(), nullptr);
    // A session filter adds a subtitle after the page name.
    search.setFilterSessionId("S1");
    EXPECT_EQ(window_->windowTitle(), "History — Session: S1");

    // The chip's remove button clears its filter, and the title loses its subtitle.
    QToolButton* chip = nullptr;
    // The chip's remove button is found by an accessible name that includes its filter.
    for (QToolButton* candidate : window_->searchField()->findChildren<QToolButton*>()) {
        if (candidate->accessibleName() == "Remove Session: S1") {
            chip = candidate;
        }
    }
    ASSERT_NE(chip, nullptr);
    QTest::mouseClick(chip, Qt::LeftButton);
    // Removing the chip leaves the session filter as an empty string.
    EXPECT_EQ(search.filterSessionId(), "");
    EXPECT_EQ(window_->windowTitle(), "Korvane");
}

// A search from the tray names only its text (and clears the session and directory): a date
// filter or hidden failed commands the window kept from before narrow its results unseen
// unless the page says so, until the search or a filter is changed in the window.
TEST_F(MainWindowTest, ATraySearchSaysWhichOfTheWindowsFiltersNarrowIt) {
    auto& search = window_->model().searchVM();
    const auto notice = [&] {
        // Returns "(hidden)" when the notice is not shown, so a hidden notice and an empty text
        // can be told apart.
        const QLabel* label = window_->historyPane()->requestedSearchNotice();
        return label->isVisible() ? label->text().toStdString() : std::string("(hidden)");
    };
    const struct {
        const char* name;
        std::function<void()> before;
        std::string shown;
    } cases[] = {
        {"no filter of its own", [] {}, "(hidden)"},
        {"a date filter", [&] { search.setFilterDate(HistoryDateFilter::last7Days()); },
         "Filtered: Last 7 Days"},
        {"a date filter and failed commands hidden",
         [&] {
             search.setFilterDate(HistoryDateFilter::today());
             search.setHideFailedCommands(true);
         },
         "Filtered: Today, Failed Commands Hidden"},
    };
    // Each case starts from no date filter, failed commands shown and a session filter, on
    // Statistics, so the URL must bring History back and clear the session itself.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        search.setFilterDate(std::nullopt);
        search.setHideFailedCommands(false);
        search.setFilterSessionId("S1");
        window_->model().setSelectedItem(NavigationItem::stats());
        test.before();
        // A search URL as the tray sends it: it names only the search text.
        window_->model().handleOpenURL("kovo:?search=docker");
        ASSERT_NE(window_->historyPane(), nullptr);
        EXPECT_EQ(notice(), test.shown);
    }
    // Changed in the window, the search is the window's own again: its chips say the rest.
    search.setSearch("docker ps");
    // Once the search is changed in the window, the notice hides.
    EXPECT_EQ(notice(), "(hidden)");
}

// At the window's narrowest, with two filter chips, the sync notice is drawn whole on History
// and on Statistics: History's chips shorten their titles first, and the search field stays
// in the toolbar. The busy bar stays where it was when a chip appears.
TEST_F(MainWindowTest, TheToolbarAtItsNarrowestKeepsTheSyncNoticeWholeAndTheBusyBarInPlace) {
    const auto narrowest = [&] {
        // The window is made 764 pixels wide, or as wide as its minimum size hint when that is
        // wider.
        window_->resize(std::max(764, window_->minimumSizeHint().width()), 700);
        // Two rounds of events, so a layout pass posted while the first round runs is applied as
        // well.
        QApplication::processEvents();
        QApplication::processEvents();
    };
    // Titles long enough that each chip asks for its widest.
    const auto twoChips = [&] {
        // Titles long enough that each chip asks for its widest.
        window_->model().searchVM().setFilterSessionId("S-2026-0412-7f3c9a1e-build-agent");
        window_->model().searchVM().setFilterWorkingDirectory(
            "/home/alex/src/korvane/Korvane/insights/views");
        QApplication::processEvents();
    };
    const auto noticeIsWhole = [&] {
        const QLabel* notice = window_->syncIndicator()->notSetUpNotice();
        const auto* elided = qobject_cast<const ElidedLabel*>(notice);
        ASSERT_NE(elided, nullptr);
        // The painted text must equal the full notice, that is, not elided, and its width must fit
        // the label's contents.
        EXPECT_EQ(elided->paintedText().toStdString(), "Sync is not set up");
        EXPECT_LE(notice->fontMetrics().horizontalAdvance(elided->paintedText()),
                  notice->contentsRect().width());
        EXPECT_FALSE(notice->toolTip().isEmpty());
        EXPECT_TRUE(window_->searchField()->isVisible());
        // Nothing of the field lies past the toolbar's end.
        const QWidget* field = window_->searchField();
        // The field's right edge, mapped into window coordinates, must not pass the window's
        // width.
        EXPECT_LE(field->mapTo(window_.get(), QPoint(field->width(), 0)).x(), window_->width());
    };

    // Sync enabled in the configuration but with no store file is the not-set-up state; a new
    // window is made so it reads that state from the start.
    onService([](DataService& service) {
        service.saveCloudKitSyncConfiguration({.enabled = true});
        std::filesystem::remove(syncStoreFile());
    });
    window_ = newWindow();
    korvane::testing::showActive(*window_);
    ASSERT_TRUE(eventually([&] { return window_->model().isSyncNotSetUp(); }));
    twoChips();
    narrowest();
    ASSERT_TRUE(window_->syncIndicator()->notSetUpNotice()->isVisible());
    {
        SCOPED_TRACE("History");
        ASSERT_EQ(window_->searchField()->chips().size(), 2);
        noticeIsWhole();
    }
    korvane::testing::FakeQueryPort port;
    ManualClock clock;
    InsightsStore store(port, clock, [] { return Calendar::gregorian("UTC"); });
    window_->showStatistics(store);
    window_->model().setSelectedItem(NavigationItem::stats());
    ASSERT_TRUE(eventually([&] { return window_->statistics()->periodPicker()->isVisible(); }));
    QApplication::processEvents();
    {
        SCOPED_TRACE("Statistics");
        noticeIsWhole();
    }
    // Drops the window that showed the statistics store before a new one is made for the busy bar
    // check.
    window_.reset();

    // The indicator shows activity only while an agent runs to sync.
    const runningApplications::Presence agent(configuration::agentBundleIdentifier);
    onService([](DataService& service) {
        std::filesystem::create_directories(syncStoreFile().parent_path());
        // A store file naming a backend plus one saved run is the setup the test waits on to show
        // upload or download activity.
        std::ofstream(syncStoreFile()) << R"({"backend": "sqlite:/nowhere/cloud.sqlite"})";
        service.saveHistory(HistoryItem("R1", 1, "git status", dateNow(), "/srv", "S", "me", "box",
                                        0, "/srv", 1, "zsh"));
    });
    window_ = newWindow();
    korvane::testing::showActive(*window_);
    ASSERT_TRUE(eventually([&] { return window_->model().isUploadDownloadActivity(); }));
    narrowest();
    const QWidget* bar = window_->syncIndicator()->busyIndicator();
    ASSERT_TRUE(bar->isVisible());
    // The bar's left edge in window coordinates before the chips appear, compared with its edge
    // after.
    const int before = bar->mapTo(window_.get(), QPoint()).x();
    twoChips();
    QApplication::processEvents();
    EXPECT_EQ(bar->mapTo(window_.get(), QPoint()).x(), before);
    // Removes the store file so later tests do not find it.
    std::filesystem::remove(syncStoreFile());
}

TEST_F(MainWindowTest, LeavingHistoryEndsThePaneAndReturningMakesANewOne) {
    // A QPointer turns null once the pane is destroyed, so it shows whether the pane really ended.
    QPointer<HistoryPane> first = window_->historyPane();
    ASSERT_TRUE(first);
    // An activation check may be under way when the page goes.
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(window_.get());
    window_->model().setSelectedItem(NavigationItem::stats());
    // Leaving History destroys the pane at once, not later.
    EXPECT_FALSE(first);
    EXPECT_EQ(window_->historyPane(), nullptr);
    // A short wait lets any pending activation work run while no pane exists.
    QTest::qWait(50);
    window_->model().setSelectedItem(NavigationItem::search());
    ASSERT_NE(window_->historyPane(), nullptr);
    EXPECT_TRUE(window_->historyPane()->isVisible());
}

TEST_F(MainWindowTest, TheStatisticsPageShowsTheDashboardAndItsToolbarItemsOnlyWhileSelected) {
    korvane::testing::FakeQueryPort port;
    ManualClock clock;
    InsightsStore store(port, clock, [] { return Calendar::gregorian("UTC"); });
    window_->showStatistics(store);
    StatisticsPage* page = window_->statistics();
    ASSERT_NE(page, nullptr);
    // Showing the store alone neither shows the picker nor queries the port: loading waits until
    // Statistics is selected.
    EXPECT_FALSE(page->periodPicker()->isVisible());
    EXPECT_TRUE(port.calls.empty());

    window_->model().setSelectedItem(NavigationItem::stats());
    EXPECT_EQ(window_->pages()->currentWidget(), page);
    // The toolbar lays its items out on its next pass.
    EXPECT_TRUE(eventually(
        [&] { return page->periodPicker()->isVisible() && page->refreshButton()->isVisible(); }));
    EXPECT_FALSE(port.calls.empty());  // shown: the period and the years load
    port.answerAllEmpty();
    // Empty answers still yield a snapshot.
    EXPECT_TRUE(page->model().content().snapshot().has_value());

    window_->model().setSelectedItem(NavigationItem::search());
    EXPECT_TRUE(eventually(
        [&] { return !page->periodPicker()->isVisible() && !page->refreshButton()->isVisible(); }));
    // The store goes before the fixture's window would.
    window_.reset();
}

TEST_F(MainWindowTest, TheEditMenuHasOneCopyThatCopiesWhatHasTheFocus) {
    // Installs the menus without running them, so the Edit menu's actions can be read and
    // triggered.
    installInertMenus(*window_);
    // The inspector setting is turned on, then History is left and re-entered, which makes a new
    // pane that reads it.
    defaults_.setValue("search.inspector", true);
    window_->model().setSelectedItem(NavigationItem::stats());
    window_->model().setSelectedItem(NavigationItem::search());
    ASSERT_NE(window_->historyPane(), nullptr);
    std::vector<QString> titles;
    QAction* copy = nullptr;
    for (QAction* action : window_->editMenu()->actions()) {
        if (!action->isSeparator()) {
            titles.push_back(action->text());
        }
        // Copy is matched by text, and a second match fails the test.
        if (action->text() == "Copy") {
            EXPECT_EQ(copy, nullptr) << "a second Copy";
            copy = action;
        }
    }
    ASSERT_NE(copy, nullptr);
    const auto position = [&](const QString& title) {
        // The index of a title in the menu; a missing title gives the list's size.
        return std::find(titles.begin(), titles.end(), title) - titles.begin();
    };
    // Copy must sit right after Cut, and Paste right after Copy.
    EXPECT_EQ(position("Copy"), position("Cut") + 1);
    EXPECT_EQ(position("Paste"), position("Copy") + 1);

    // The search field's selected text.
    QLineEdit* edit = window_->searchField()->lineEdit();
    edit->setText("kubectl");
    edit->setFocus();
    edit->selectAll();
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "kubectl");

    // The list's selected rows.
    auto& search = window_->model().searchVM();
    onService([](DataService& service) {
        service.saveHistory(HistoryItem("R1", 1, "git status",
                                        Date(std::chrono::seconds(1'700'000'000)), "/srv", "S",
                                        "me", "box", 0, "/srv", 1, "zsh"));
    });
    bool loaded = false;
    search.runSearch([&] { loaded = true; });
    ASSERT_TRUE(eventually([&] { return loaded && !search.items().empty(); }));
    // Selecting the saved run and focusing the list makes Copy take the run's command text.
    search.setSelectedItemIDs({"R1"});
    window_->historyPane()->list()->setFocus();
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "git status");

    // A selectable label of the inspector.
    QLabel* value = nullptr;
    for (QLabel* label : window_->historyPane()->commandInspector()->findChildren<QLabel*>()) {
        // The label is picked by its text and by being keyboard selectable, so a plain caption
        // with the same text does not match.
        if (label->text() == "/srv" &&
            label->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard)) {
            value = label;
        }
    }
    ASSERT_NE(value, nullptr);
    ASSERT_TRUE(eventually([&] { return value->isVisible(); }));
    value->setFocus();
    // Selects all four characters of "/srv".
    value->setSelection(0, 4);
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "/srv");
}

TEST_F(MainWindowTest, EditDeleteAsksToDeleteTheRunsSelectedInHistory) {
    installInertMenus(*window_);
    // The action is found by its object name, then checked to be in the Edit menu.
    QAction* remove = window_->editMenu()->findChild<QAction*>("deleteHistory");
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), "Delete");
    EXPECT_EQ(remove->shortcut(), QKeySequence(QKeySequence::Delete));
    EXPECT_TRUE(window_->editMenu()->actions().contains(remove));
    ASSERT_NE(window_->historyPane(), nullptr);
    // Disabled while no run is selected.
    EXPECT_FALSE(remove->isEnabled()) << "nothing selected";

    auto& search = window_->model().searchVM();
    onService([](DataService& service) {
        for (const char* id : {"R1", "R2"}) {
            service.saveHistory(HistoryItem(id, 1, "git status",
                                            Date(std::chrono::seconds(1'700'000'000)), "/srv", "S",
                                            "me", "box", 0, "/srv", 1, "zsh"));
        }
    });
    bool loaded = false;
    search.runSearch([&] { loaded = true; });
    ASSERT_TRUE(eventually([&] { return loaded && search.items().size() == 2; }));
    search.setSelectedItemIDs({"R2"});
    EXPECT_TRUE(remove->isEnabled());
    // Enabled only while History is shown, even with a run still selected.
    window_->model().setSelectedItem(NavigationItem::stats());
    EXPECT_FALSE(remove->isEnabled()) << "History is not shown";
    window_->model().setSelectedItem(NavigationItem::search());
    ASSERT_TRUE(remove->isEnabled());

    remove->trigger();
    // Triggering asks first; the runs go only once Delete is clicked in the dialog.
    ASSERT_TRUE(eventually([&] { return window_->historyPane()->deletionDialog() != nullptr; }));
    QMessageBox* dialog = window_->historyPane()->deletionDialog();
    ASSERT_NE(button(dialog, "Delete"), nullptr);
    button(dialog, "Delete")->click();
    // Only the selected run R2 is removed, so R1 is left.
    ASSERT_TRUE(eventually([&] { return search.items().size() == 1; }));
    EXPECT_EQ(search.items().front().id(), "R1");
    // The deleted run leaves the selection, so the action turns off again.
    EXPECT_FALSE(remove->isEnabled()) << "the deleted run left the selection";
}

// Picking a run of another day and directory in the inspector lays Details out for its texts:
// every value and its second line whole, and no line left empty from the run shown before.
TEST_F(MainWindowTest, APickedRunsDetailsTakeTheHeightsOfItsOwnTexts) {
    defaults_.setValue("search.inspector", true);
    window_->model().setSelectedItem(NavigationItem::stats());
    window_->model().setSelectedItem(NavigationItem::search());
    onService([](DataService& service) {
        // Two runs on different days and in different directories, so picking the second changes
        // the length of several detail values.
        service.saveHistory(HistoryItem("R2", 2, "git status",
                                        Date(std::chrono::seconds(1'734'869'422)),
                                        "/home/annika/src/git-tools", "S", "annika",
                                        "annika-thinkpad", 0, "/home/annika", 0, "zsh"));
        service.saveHistory(HistoryItem(
            "R1", 1, "git status", Date(std::chrono::seconds(1'733'929'174)), "/home/annika", "S",
            "annika", "annika-thinkpad", 0, "/home/annika", 0, "zsh"));
    });
    auto& search = window_->model().searchVM();
    bool loaded = false;
    search.runSearch([&] { loaded = true; });
    ASSERT_TRUE(eventually([&] { return loaded && search.items().size() == 2; }));
    // R2 is shown first, so its layout is the one that picking R1 must replace.
    search.setSelectedItemIDs({"R2"});
    CommandInspector* inspector = window_->historyPane()->commandInspector();
    ASSERT_TRUE(eventually([&] { return !inspector->model().isLoading(); }));
    QApplication::processEvents();
    // Picking R1 in the inspector changes the run whose details are laid out.
    inspector->model().pick("R1");
    QApplication::processEvents();
    // A row's new height climbs one layout per round of posted requests, as on screen between
    // two frames: let every round run before measuring.
    for (int level = 0; level < 24; ++level) {
        // Twenty-four rounds of posted layout requests, each letting a new height climb one level.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    using Kind = CommandInspectorModel::DetailRow::Kind;
    ASSERT_EQ(inspector->detailValue(Kind::workingDirectory)->text(), "/home/annika");
    for (const auto& row : inspector->model().detailRows()) {
        if (!row.visible) {
            continue;
        }
        SCOPED_TRACE(row.label.toStdString());
        // The row's field is the value label's parent; its height is checked against the labels
        // inside it.
        QWidget* field = inspector->detailValue(row.kind)->parentWidget();
        for (QLabel* label : {inspector->detailValue(row.kind), inspector->detailLine(row.kind)}) {
            if (!label->isVisible()) {
                continue;
            }
            SCOPED_TRACE(label->text().toStdString());
            if (label->hasHeightForWidth()) {
                // A label shorter than its height for its width would have its text cut.
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "cut";
            }
            EXPECT_LE(label->geometry().bottom(), field->height()) << "below its row";
        }
        if (field->hasHeightForWidth()) {
            // Equal heights: a field shorter than its height for width cuts a label, and a taller
            // one leaves an empty line from the run shown before.
            EXPECT_EQ(field->height(), field->heightForWidth(field->width()))
                << "cut, or an empty line under the row";
        }
    }
}
