// History's "Add to Notebook" menus on the real widgets: the list's context menu, the
// toolbar's button and the inspector's button, over a real notebook store.

#include "Korvane/notebooks/views/AddToNotebookMenuView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "Korvane/history/views/HistoryPane.h"
#include "Korvane/shell/views/MainWindow.h"
#include "KorvaneKit/notebooks/NotebookRow.h"
#include "KorvaneKit/storage/DataService.h"
#include "history/HistoryPaneTestSupport.h"
#include "main/GuiTestSupport.h"
#include "notebooks/MenuTestStore.h"

using namespace korvane;
using korvane::testing::actionTitled;
using korvane::testing::eventually;
using korvane::testing::historyRun;
using korvane::testing::menuTitles;

namespace {

// The texts of the notebook's visible rows in their order.
std::vector<std::string> rowTexts(const Notebook& notebook) {
    std::vector<std::string> texts;
    for (const auto& row : notebook.visibleRows()) {
        texts.push_back(row->text());
    }
    return texts;
}

// SearchTestModel supplies the model_, store_, defaults_ and clock_ a HistoryPane needs. The
// fixture adds a notebook store with Alpha at the root and Deploy in folder Ops, so each menu
// lists New Notebook, a divider, Ops and Alpha.
class AddToNotebookMenuViewTest : public ::testing::Test,
                                  protected korvane::testing::SearchTestModel {
  protected:
    AddToNotebookMenuViewTest() {
        alpha_ = notebooks_.notebook("Alpha");
        notebooks_.notebook("Deploy", notebooks_.folder("Ops"));
    }

    // A shown pane over three runs that offers the store's notebooks.
    std::unique_ptr<HistoryPane> shownPane() {
        // The search is started first and then answered with three runs A, B and C, whose commands
        // are make, ls -l and git status, in that list order.
        model_.runSearch();
        store_.succeed(
            {1,
             {historyRun("A", "make"), historyRun("B", "ls -l"), historyRun("C", "git status")}});
        auto pane = std::make_unique<HistoryPane>(model_, defaults_, clock_);
        // The factory the pane calls for each menu it opens: it passes the chosen commands and the
        // parent widget to AddToNotebookMenuView, over this fixture's notebook store.
        pane->setAddToNotebookMenu([this](std::vector<std::string> commands, QWidget* parent) {
            return static_cast<QMenu*>(AddToNotebookMenuView::forCommands(
                notebooks_.store(), std::move(commands), parent));
        });
        pane->resize(900, 500);
        korvane::testing::showActive(*pane);
        return pane;
    }

    korvane::testing::MenuTestStore notebooks_;
    std::shared_ptr<Notebook> alpha_;
};

}  // namespace

TEST_F(AddToNotebookMenuViewTest, ContextMenuAddsTheSelectedCommandsInListOrder) {
    auto pane = shownPane();
    // The ids are given as B, A, but the rows arrive as make then ls -l: the list's order decides,
    // not the order of the ids.
    const auto menu = pane->makeContextMenu({"B", "A"});
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuTitles(*menu),
              (std::vector<std::string>{"Copy Command", "-", "Copy Working Directory", "-",
                                        "Add to Notebook", "-", "Delete from History"}));
    QAction* entry = actionTitled(*menu, "Add to Notebook");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->toolTip(), "Add to Notebook");
    QMenu* notebooks = entry->menu();
    ASSERT_NE(notebooks, nullptr);

    // The entries are read when the menu opens, so a notebook made since shows.
    notebooks_.notebook("Later");
    // The popup has the entries read. Later sorts after Alpha, and the folder shows as Ops,
    // without the " >" of the menu model's titles.
    notebooks->popup(QPoint(0, 0));
    EXPECT_EQ(menuTitles(*notebooks),
              (std::vector<std::string>{"New Notebook", "-", "Ops", "Alpha", "Later"}));
    actionTitled(*notebooks, "Alpha")->trigger();
    EXPECT_EQ(rowTexts(*alpha_), (std::vector<std::string>{"make", "ls -l"}));
    EXPECT_EQ(notebooks_.undo().undoActionName(), "Add to Notebook");
    // Closed here so the popup does not stay open past the test.
    notebooks->close();
}

// The button shows but stays disabled until a row is selected, so a click without a selection
// opens no menu.
TEST_F(AddToNotebookMenuViewTest, ToolbarButtonNeedsASelectionAndNotebooks) {
    auto pane = shownPane();
    QToolButton* button = pane->notebookButton();
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(pane->toolbar()->widgetForAction(pane->toolbar()->actions().front()), button)
        << "the first item of the toolbar";
    EXPECT_EQ(button->text(), "Add to Notebook");
    EXPECT_EQ(button->toolTip(), "Add to Notebook");
    EXPECT_FALSE(button->isEnabled()) << "no row is selected";
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(pane->toolbarNotebookMenu(), nullptr);

    model_.setSelectedItemIDs({"A"});
    EXPECT_TRUE(button->isEnabled());
    model_.setSelectedItemIDs({});
    EXPECT_FALSE(button->isEnabled());

    // A window without notebooks offers the button as little as the context menu's entry.
    pane->setAddToNotebookMenu({});
    // An empty factory hides the button; the wait lets the pane's change reach the widget.
    EXPECT_TRUE(eventually([&] { return !button->isVisible(); }));
}

TEST_F(AddToNotebookMenuViewTest, ToolbarButtonAddsTheSelectionInListOrderAsOneStep) {
    auto pane = shownPane();
    // C and A are selected against list order; the rows come as make, git status.
    model_.setSelectedItemIDs({"C", "A"});
    QToolButton* button = pane->notebookButton();
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    QMenu* menu = pane->toolbarNotebookMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(eventually([&] { return menu->isVisible(); }));
    EXPECT_EQ(menuTitles(*menu), (std::vector<std::string>{"New Notebook", "-", "Ops", "Alpha"}));
    actionTitled(*menu, "Alpha")->trigger();
    EXPECT_EQ(rowTexts(*alpha_), (std::vector<std::string>{"make", "git status"}));
    EXPECT_EQ(notebooks_.undo().undoActionName(), "Add to Notebook");
    // A single undo right after the trigger must empty Alpha, so both rows were one step.
    notebooks_.undo().undo();
    EXPECT_TRUE(rowTexts(*alpha_).empty()) << "one step takes both rows back";
    menu->close();
    // The pane drops its menu once it closes, so toolbarNotebookMenu returns null after a wait.
    EXPECT_TRUE(eventually([&] { return pane->toolbarNotebookMenu() == nullptr; }))
        << "a closed menu goes";
}

TEST_F(AddToNotebookMenuViewTest, InspectorButtonOpensTheMenuForTheShownRun) {
    // Set before the pane is made, so the inspector and its button are shown.
    defaults_.setValue(HistoryPaneModel::inspectorKey, true);
    auto pane = shownPane();
    model_.setSelectedItemIDs({"C"});
    QPushButton* button = pane->commandInspector()->notebookButton();
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QMenu* menu = pane->inspectorNotebookMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(eventually([&] { return menu->isVisible(); }));
    EXPECT_EQ(menuTitles(*menu), (std::vector<std::string>{"New Notebook", "-", "Ops", "Alpha"}));
    // New Notebook makes a notebook called Notebook holding only the command of the shown run, C.
    actionTitled(*menu, "New Notebook")->trigger();
    const auto made = notebooks_.store().fetch<Notebook>(
        [](const Notebook& notebook) { return notebook.name() == "Notebook"; });
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(rowTexts(*made[0]), std::vector<std::string>{"git status"});
    menu->close();
    EXPECT_TRUE(eventually([&] { return pane->inspectorNotebookMenu() == nullptr; }))
        << "a closed menu goes";
}

// The main window with a real DataService thread and a loaded ApplicationNotebooks. It passes its
// own notebooks to the history pane, so the test sets no factory.
TEST(AddToNotebookMenuWindowTest, TheMainWindowOffersItsNotebooksToHistory) {
    korvane::testing::TemporaryDirectory folder;
    ServiceThread thread(std::make_unique<DataService>());
    UserDefaults defaults(QString::fromStdString((folder / "Korvane.conf").string()));
    // The first-time opening is marked as done.
    defaults.setValue(WindowStartup::firstTimeOpeningKey, false);
    defaults.setValue(HistoryPaneModel::inspectorKey, true);
    ApplicationNotebooks notebooks(folder / "data.store");
    ASSERT_TRUE(eventually([&] { return notebooks.isLoaded(); }));
    MainWindow window(thread, notebooks, defaults, nullptr);
    // The login item switch is replaced by one that does nothing.
    window.startup().setLoginItemSwitch([](bool) {});
    // Selecting search is what gives the window a history pane.
    window.model().setSelectedItem(NavigationItem::search());
    ASSERT_NE(window.historyPane(), nullptr);
    EXPECT_FALSE(window.historyPane()->commandInspector()->notebookButton()->isHidden());
}
