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

#include "../insights/FakeQueryPort.h"
#include "Korvane/shared/views/InlineRenameField.h"
#include "main/GuiTestSupport.h"
#include "shell/WindowTestEnvironment.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using korvane::testing::eventually;

namespace {

// A shown, active main window past its first run, over a temporary notebook store.
class MainWindowTest : public ::testing::Test, protected korvane::testing::WindowTestEnvironment {
  protected:
    MainWindowTest() : window_(newWindow()) { korvane::testing::showActive(*window_); }

    std::shared_ptr<Folder> addFolder(const std::string& name) {
        auto folder = std::make_shared<Folder>(name);
        notebooks_.store().insert(folder);
        return folder;
    }
    QModelIndex row(const NavigationItem& item) { return window_->sidebarModel().indexOf(item); }
    // The open message box of the window, once it is shown.
    QMessageBox* openBox() {
        QMessageBox* box = nullptr;
        eventually([&] {
            box = window_->findChild<QMessageBox*>();
            return box != nullptr && box->isVisible();
        });
        return box;
    }
    static QAbstractButton* button(QMessageBox* box, const QString& text) {
        for (QAbstractButton* candidate : box->buttons()) {
            if (candidate->text() == text) {
                return candidate;
            }
        }
        return nullptr;
    }

    std::unique_ptr<MainWindow> window_;
};

}  // namespace

TEST_F(MainWindowTest, LayoutTitlesAndPagesFollowTheSelection) {
    EXPECT_EQ(window_->size(), MainWindow::initialSize);
    EXPECT_GE(window_->minimumSizeHint().width(), 160 + 600);
    EXPECT_FALSE(window_->toolbar()->isMovable());
    EXPECT_EQ(window_->windowTitle(), "Korvane");

    window_->sidebar()->setFocus();
    QTest::keyClick(window_->sidebar(), Qt::Key_Down);
    EXPECT_EQ(window_->model().selectedItem(), NavigationItem::stats());
    EXPECT_EQ(window_->windowTitle(), "Statistics — Korvane");
    EXPECT_EQ(window_->pages()->currentIndex(), 1);

    QTest::keyClick(window_->sidebar(), Qt::Key_Down);
    EXPECT_EQ(window_->model().selectedItem(),
              NavigationItem::notebook(NotebookNavigationItem::all()))
        << "the section header is skipped";
    EXPECT_EQ(window_->windowTitle(), "All Notebooks");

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
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, "  Archive ");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(work->name(), "Archive");
    EXPECT_EQ(row(item).data().toString(), "Archive");
    EXPECT_EQ(window_->model().selectedItem(), item);
}

TEST_F(MainWindowTest, DeletingTheSelectedFolderThroughItsMenuSelectsAllNotebooks) {
    const auto work = addFolder("Work");
    const auto item = NavigationItem::notebook(NotebookNavigationItem::inFolder(work->id()));
    window_->model().setSelectedItem(item);
    auto menu = window_->sidebar()->contextMenu(row(item));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Delete");
    menu->actions()[0]->trigger();

    QMessageBox* box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Delete folder \"Work\"?");
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    button(box, "Delete")->click();
    EXPECT_TRUE(work->isDeleted());
    EXPECT_EQ(window_->model().selectedItem(),
              NavigationItem::notebook(NotebookNavigationItem::all()));
    EXPECT_EQ(window_->sidebar()->currentIndex(),
              row(NavigationItem::notebook(NotebookNavigationItem::all())));

    // One Edit ▸ Undo brings the folder back.
    EXPECT_EQ(window_->undoAction()->text(), "Undo Delete Folder");
    window_->undoAction()->trigger();
    EXPECT_FALSE(work->isDeleted());
    EXPECT_TRUE(row(item).isValid());
    EXPECT_EQ(window_->redoAction()->text(), "Redo Delete Folder");
}

TEST_F(MainWindowTest, CancelledConfirmationChangesNothing) {
    auto notebook = std::make_shared<Notebook>("Old");
    notebooks_.store().insert(notebook);
    notebook->moveToTrashOrDelete(notebooks_.store());
    const auto trash = NavigationItem::notebook(NotebookNavigationItem::recentlyDeleted());
    auto menu = window_->sidebar()->contextMenu(row(trash));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions()[0]->text(), "Erase Recently Deleted");
    EXPECT_EQ(window_->sidebar()->contextMenu(row(NavigationItem::search())), nullptr);
    menu->actions()[0]->trigger();
    QMessageBox* box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Erase 1 notebooks permanently?");
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_FALSE(notebook->isDeleted());
}

TEST_F(MainWindowTest, RowsNameTheirBadgeForAssistiveTechnology) {
    auto notebook = std::make_shared<Notebook>("Deploy");
    notebooks_.store().insert(notebook);
    EXPECT_EQ(row(NavigationItem::notebook(NotebookNavigationItem::all()))
                  .data(Qt::AccessibleTextRole)
                  .toString(),
              "All Notebooks, 1");
}

TEST_F(MainWindowTest, ErrorsShowInAPlainTextAlert) {
    window_->model().show(ApplicationError::userError("<b>x</b>"));
    QMessageBox* box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), "<b>x</b>");
    box->button(QMessageBox::Ok)->click();
    EXPECT_FALSE(window_->model().showError());
}

TEST_F(MainWindowTest, NewFolderIsSelectedAndUndoneAsOneStep) {
    window_->sidebarModel().addNewFolder();
    const auto folders = notebooks_.store().fetch<Folder>();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0]->name(), "Folder");
    EXPECT_EQ(window_->sidebar()->currentIndex(), row(*window_->model().selectedItem()));
    EXPECT_EQ(window_->undoAction()->text(), "Undo Add New Folder");
    window_->undoAction()->trigger();
    EXPECT_TRUE(notebooks_.store().fetch<Folder>().empty());
}

TEST_F(MainWindowTest, HistoryFilterChipsAndTheWindowTitle) {
    auto& search = window_->model().searchVM();
    ASSERT_NE(window_->historyPane(), nullptr);
    search.setFilterSessionId("S1");
    EXPECT_EQ(window_->windowTitle(), "History — Session: S1");

    // The chip's remove button clears its filter, and the title loses its subtitle.
    QToolButton* chip = nullptr;
    for (QToolButton* candidate : window_->searchField()->findChildren<QToolButton*>()) {
        if (candidate->accessibleName() == "Remove Session: S1") {
            chip = candidate;
        }
    }
    ASSERT_NE(chip, nullptr);
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_EQ(search.filterSessionId(), "");
    EXPECT_EQ(window_->windowTitle(), "Korvane");
}

TEST_F(MainWindowTest, LeavingHistoryEndsThePaneAndReturningMakesANewOne) {
    QPointer<HistoryPane> first = window_->historyPane();
    ASSERT_TRUE(first);
    // An activation check may be under way when the page goes.
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(window_.get());
    window_->model().setSelectedItem(NavigationItem::stats());
    EXPECT_FALSE(first);
    EXPECT_EQ(window_->historyPane(), nullptr);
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
    EXPECT_FALSE(page->periodPicker()->isVisible());
    EXPECT_TRUE(port.calls.empty());

    window_->model().setSelectedItem(NavigationItem::stats());
    EXPECT_EQ(window_->pages()->currentWidget(), page);
    // The toolbar lays its items out on its next pass.
    EXPECT_TRUE(eventually(
        [&] { return page->periodPicker()->isVisible() && page->refreshButton()->isVisible(); }));
    EXPECT_FALSE(port.calls.empty());  // shown: the period and the years load
    port.answerAllEmpty();
    EXPECT_TRUE(page->model().content().snapshot().has_value());

    window_->model().setSelectedItem(NavigationItem::search());
    EXPECT_TRUE(eventually(
        [&] { return !page->periodPicker()->isVisible() && !page->refreshButton()->isVisible(); }));
    // The store goes before the fixture's window would.
    window_.reset();
}

TEST_F(MainWindowTest, TheEditMenuHasOneCopyThatCopiesWhatHasTheFocus) {
    installInertMenus(*window_);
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
        if (action->text() == "Copy") {
            EXPECT_EQ(copy, nullptr) << "a second Copy";
            copy = action;
        }
    }
    ASSERT_NE(copy, nullptr);
    const auto position = [&](const QString& title) {
        return std::find(titles.begin(), titles.end(), title) - titles.begin();
    };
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
    bool saved = false;
    thread_.run<bool>(
        window_.get(), {},
        [](DataService& service, std::stop_token) {
            service.saveHistory(HistoryItem("R1", 1, "git status",
                                            Date(std::chrono::seconds(1'700'000'000)), "/srv", "S",
                                            "me", "box", 0, "/srv", 1, "zsh"));
            return true;
        },
        [&saved](JobResult<bool>) { saved = true; });
    ASSERT_TRUE(eventually([&] { return saved; }));
    bool loaded = false;
    search.runSearch([&] { loaded = true; });
    ASSERT_TRUE(eventually([&] { return loaded && !search.items().empty(); }));
    search.setSelectedItemIDs({"R1"});
    window_->historyPane()->list()->setFocus();
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "git status");

    // A selectable label of the inspector.
    QLabel* value = nullptr;
    for (QLabel* label : window_->historyPane()->commandInspector()->findChildren<QLabel*>()) {
        if (label->text() == "/srv" &&
            label->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard)) {
            value = label;
        }
    }
    ASSERT_NE(value, nullptr);
    ASSERT_TRUE(eventually([&] { return value->isVisible(); }));
    value->setFocus();
    value->setSelection(0, 4);
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "/srv");
}
