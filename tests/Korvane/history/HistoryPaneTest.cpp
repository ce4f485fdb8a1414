// The History page's widgets, driven by keys, clicks and context-menu events.

#include "Korvane/history/views/HistoryPane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "history/HistoryPaneTestSupport.h"
#include "main/GuiTestSupport.h"

using namespace korvane;
using korvane::testing::actionTitled;
using korvane::testing::historyRun;
using korvane::testing::menuTitles;

namespace {

// Each test gets a fresh fixture, so the model, fake store, settings and manual clock from
// SearchTestModel start empty and are shared by the panes a test builds.
class HistoryPaneTest : public ::testing::Test, protected korvane::testing::SearchTestModel {
  protected:
    // A shown pane over a loaded first page of three runs.
    std::unique_ptr<HistoryPane> shownPane() {
        // The search starts before the store is told to succeed, so the three runs arrive as the
        // first page; row 1 is then "ls -l".
        model_.runSearch();
        store_.succeed({1,
                        {historyRun("A", "make", "/src"), historyRun("B", "ls -l", "/src"),
                         historyRun("C", "git status", "/tmp")}});
        // Zeroed so the counts the tests check cover only the searches their own keys cause:
        // Ctrl+R must leave 0 until the delay passes, then 1.
        store_.searchCount = 0;
        auto pane = std::make_unique<HistoryPane>(model_, defaults_, clock_);
        pane->resize(900, 500);
        korvane::testing::showActive(*pane);
        return pane;
    }
    // The row's centre, in the viewport coordinates that visualRect uses; right-click events are
    // built at this point and sent to the viewport.
    static QPoint rowCenter(HistoryPane& pane, int row) {
        return pane.list()->visualRect(pane.list()->model()->index(row, 0)).center();
    }
};

}  // namespace

TEST_F(HistoryPaneTest, RightClickSelectsTheRowAndTheMenuCopies) {
    auto pane = shownPane();
    ASSERT_EQ(pane->list()->model()->rowCount(), 3);
    EXPECT_EQ(pane->list()->model()->index(1, 0).data().toString(), "ls -l");

    // A right-click on a row outside the selection selects it and opens its menu.
    model_.setSelectedItemIDs({"A"});
    // Row 1 is B while only A is selected, so the click lands outside the selection and B must
    // replace A, not join it.
    const QPoint position = rowCenter(*pane, 1);
    QContextMenuEvent click(QContextMenuEvent::Mouse, position,
                            pane->list()->viewport()->mapToGlobal(position));
    // sendEvent delivers at once, so the selection and the menu, already shown, can be checked as
    // soon as it returns.
    QApplication::sendEvent(pane->list()->viewport(), &click);
    EXPECT_EQ(model_.selectedItemIDs(), (std::set<std::string>{"B"}));
    QMenu* menu = nullptr;
    // The pane may own several menus; the visible one is the menu this click opened.
    for (QMenu* candidate : pane->findChildren<QMenu*>()) {
        if (candidate->isVisible()) {
            menu = candidate;
        }
    }
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuTitles(*menu),
              (std::vector<std::string>{"Filter All By", "-", "Copy Command", "-",
                                        "Copy Working Directory", "-", "Delete from History"}));
    actionTitled(*menu, "Copy Command")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "ls -l");
    menu->close();

    // Extended selection by keyboard: two rows, a menu without "Filter All By".
    pane->list()->setFocus();
    // Row 0 becomes current first, so Shift+Down extends the selection to rows 0 and 1: A and B.
    pane->list()->setCurrentIndex(pane->list()->model()->index(0, 0));
    QTest::keyClick(pane->list(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(model_.selectedItemIDs(), (std::set<std::string>{"A", "B"}));
    // With more than one run the menu drops "Filter All By" and its separator.
    const auto twoRows = pane->makeContextMenu(model_.selectedItemIDs());
    EXPECT_EQ(menuTitles(*twoRows),
              (std::vector<std::string>{"Copy Command", "-", "Copy Working Directory", "-",
                                        "Delete from History"}));
    actionTitled(*twoRows, "Copy Working Directory")->trigger();
    // One line per selected run: A and B both ran in /src, giving "/src\n/src".
    EXPECT_EQ(QApplication::clipboard()->text(), "/src\n/src");
    EXPECT_EQ(pane->makeContextMenu({"Z"}), nullptr);
}

TEST_F(HistoryPaneTest, DetailsAndRefreshShortcuts) {
    auto pane = shownPane();
    EXPECT_FALSE(pane->inspector()->isVisible());
    QTest::keyClick(pane.get(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(pane->inspector()->isVisible());
    // Showing the column also saves "search.inspector", which lets the next pane open with it.
    EXPECT_TRUE(defaults_.boolValue("search.inspector"));
    EXPECT_GE(pane->inspector()->width(), HistoryPane::inspectorMinimumWidth);
    EXPECT_LE(pane->inspector()->width(), HistoryPane::inspectorMaximumWidth);

    // The choice is kept: a new pane opens with the column.
    pane.reset();
    // defaults_ belongs to the fixture, so the saved choice outlives the first pane; shownPane
    // also reloads the page and zeroes the count.
    pane = shownPane();
    EXPECT_TRUE(pane->inspector()->isVisible());
    EXPECT_TRUE(pane->detailsAction()->isChecked());

    // Ctrl+R searches once, after the pause.
    QTest::keyClick(pane.get(), Qt::Key_R, Qt::ControlModifier);
    // The manual clock has not moved, so the refresh is only scheduled; advancing by searchDelay
    // runs it once.
    EXPECT_EQ(store_.searchCount, 0);
    clock_.advance(SearchViewModel::searchDelay);
    EXPECT_EQ(store_.searchCount, 1);
    // F5 refreshes too; after another delay the count goes from 1 to 2, one search per key.
    QTest::keyClick(pane.get(), Qt::Key_F5);
    clock_.advance(SearchViewModel::searchDelay);
    EXPECT_EQ(store_.searchCount, 2);
}

namespace {

// The toolbar as the user sees it: button texts and "-" for gaps, in order.
std::vector<std::string> shownToolbar(HistoryPane& pane) {
    // Resizing changes which buttons show through pending events; processing them first makes the
    // list match what is drawn.
    QApplication::processEvents();
    std::vector<std::string> items;
    for (QAction* action : pane.toolbar()->actions()) {
        if (!action->isVisible()) {
            continue;
        }
        if (action->isSeparator()) {
            items.push_back("-");
            continue;
        }
        auto* button = qobject_cast<QToolButton*>(pane.toolbar()->widgetForAction(action));
        // Every listed action must have a visible button; without one, "?" is recorded so the
        // comparison fails and the message names the action.
        EXPECT_TRUE(button != nullptr && button->isVisible()) << action->text().toStdString();
        items.push_back(button != nullptr ? button->text().toStdString() : "?");
    }
    return items;
}

}  // namespace

TEST_F(HistoryPaneTest, NarrowPaneKeepsAddToNotebookAndFilterWithEveryShortcut) {
    auto pane = shownPane();
    // The factory builds an empty menu parented to the widget it is given; both expected toolbars
    // start with "Add to Notebook".
    pane->setAddToNotebookMenu(
        [](std::vector<std::string>, QWidget* parent) { return new QMenu(parent); });
    const std::vector<std::string> regular{"Add to Notebook", "-",       "Filter", "-",
                                           "Compact View",    "Details", "-",      "Refresh"};
    const std::vector<std::string> compact{"Add to Notebook", "-", "Filter"};
    EXPECT_EQ(pane->sizeClass(), HorizontalSizeClass::regular);
    EXPECT_EQ(shownToolbar(*pane), regular);

    struct Case {
        int width;
        HorizontalSizeClass sizeClass;
    };
    // compactWidthBelow - 1 is compact and compactWidthBelow is regular, so only widths strictly
    // below it are compact; 480 then checks the way back from regular to compact.
    for (const auto& [width, sizeClass] :
         {Case{compactWidthBelow - 1, HorizontalSizeClass::compact},
          Case{compactWidthBelow, HorizontalSizeClass::regular},
          Case{480, HorizontalSizeClass::compact}}) {
        pane->resize(width, 500);
        ASSERT_EQ(pane->width(), width);
        EXPECT_EQ(pane->sizeClass(), sizeClass) << width;
        EXPECT_EQ(shownToolbar(*pane),
                  sizeClass == HorizontalSizeClass::compact ? compact : regular)
            << width;
    }

    // Narrow: Ctrl+I, Ctrl+R and F5 still do what the hidden buttons do.
    EXPECT_FALSE(pane->inspector()->isVisible());
    QTest::keyClick(pane.get(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(pane->inspector()->isVisible());
    QTest::keyClick(pane.get(), Qt::Key_R, Qt::ControlModifier);
    clock_.advance(SearchViewModel::searchDelay);
    EXPECT_EQ(store_.searchCount, 1);
    QTest::keyClick(pane.get(), Qt::Key_F5);
    clock_.advance(SearchViewModel::searchDelay);
    EXPECT_EQ(store_.searchCount, 2);

    // Wide again, the buttons come back showing what changed meanwhile.
    pane->resize(900, 500);
    EXPECT_EQ(shownToolbar(*pane), regular);
    // Index 5 counts separators: Add to Notebook 0, gap 1, Filter 2, gap 3, Compact View 4,
    // Details 5.
    auto* details = qobject_cast<QToolButton*>(
        pane->toolbar()->widgetForAction(pane->toolbar()->actions().at(5)));
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->isChecked());
    QTest::mouseClick(details, Qt::LeftButton);
    EXPECT_FALSE(pane->inspector()->isVisible());
}

TEST_F(HistoryPaneTest, FailedSearchShowsTheFailureViewBesideToolbarAndInspector) {
    defaults_.setValue("search.inspector", true);
    auto pane = shownPane();
    EXPECT_TRUE(pane->list()->isVisible());
    model_.setSearch("<b>a AND</b>");
    clock_.advance(SearchViewModel::searchDelay);
    store_.fail();
    EXPECT_TRUE(pane->failureView()->isVisible());
    EXPECT_FALSE(pane->list()->isVisible());
    // Plain text, so markup in the error text shows as written; the title is the model's error
    // unchanged.
    EXPECT_EQ(pane->failureTitle()->textFormat(), Qt::PlainText);
    EXPECT_EQ(pane->failureTitle()->text(), *model_.error());
    EXPECT_TRUE(pane->toolbar()->isVisible());
    EXPECT_TRUE(pane->inspector()->isVisible());

    // A later success brings the list back.
    model_.setSearch("make");
    clock_.advance(SearchViewModel::searchDelay);
    store_.succeed({1, {historyRun("A", "make", "/src")}});
    EXPECT_TRUE(pane->list()->isVisible());
}

TEST_F(HistoryPaneTest, InspectorNamesTheOnlySelectedRun) {
    defaults_.setValue("search.inspector", true);
    auto pane = shownPane();
    // Texts of the column's visible, non-empty labels in findChildren order; the checks read the
    // first.
    const auto shownTexts = [&] {
        std::vector<QString> texts;
        for (QLabel* label : pane->inspector()->findChildren<QLabel*>()) {
            if (label->isVisible() && !label->text().isEmpty()) {
                texts.push_back(label->text());
            }
        }
        return texts;
    };
    EXPECT_EQ(shownTexts().front(), "No Command Selected");
    // Exactly one selected run shows its command in the command block, both as the text area's
    // plain text and as the block's text.
    model_.setSelectedItemIDs({"C"});
    SourceCodeTextView* block = pane->commandInspector()->commandBlock();
    EXPECT_TRUE(block->isVisible());
    EXPECT_EQ(block->textArea()->toPlainText(), "git status");
    EXPECT_EQ(block->text(), "git status");
    model_.setSelectedItemIDs({"A", "C"});
    EXPECT_EQ(shownTexts().front(), "No Command Selected");
}

TEST_F(HistoryPaneTest, FilterTipRuleActionAndRetirement) {
    const auto file = std::filesystem::path(settings_.filePath("tips.json").toStdString());
    TipsStore tips(file);
    // The once-per-start flag belongs to the class, not to a tip, so each phase that must see the
    // tip clears it first.
    FilterTip::resetShownThisStart();
    FilterTip tip(&tips, model_);
    // Eligibility needs a stored history count above 100: none and 100 are refused, 101 is
    // accepted.
    EXPECT_FALSE(tip.isEligible()) << "no count yet";
    tips.set(TipsStore::filterTipTotalHistoryCount, 100);
    EXPECT_FALSE(tip.isEligible());
    tips.set(TipsStore::filterTipTotalHistoryCount, 101);
    EXPECT_TRUE(tip.isEligible());

    // The pane shows it under the Filter button, once per start.
    auto pane = std::make_unique<HistoryPane>(model_, defaults_, clock_, &tips);
    pane->resize(900, 500);
    pane->show();
    ASSERT_NE(pane->filterTipView(), nullptr);
    EXPECT_TRUE(pane->filterTipView()->isVisible());
    EXPECT_GE(pane->filterTipView()->y(), pane->filterButton()->height());
    pane.reset();
    // Same store, new pane, same start: the flag set by the first showing keeps this pane from
    // showing the tip.
    pane = std::make_unique<HistoryPane>(model_, defaults_, clock_, &tips);
    pane->show();
    EXPECT_EQ(pane->filterTipView(), nullptr) << "shown once per start";

    // "Enable Filter" with both toggles already on searches nothing and retires the tip.
    model_.setGroupDuplicateCommands(true);
    model_.setHideFailedCommands(true);
    // Turning both filters on schedules searches; running them now, then zeroing the count, leaves
    // the later check to the tip's button alone.
    clock_.advance(SearchViewModel::searchDelay);
    store_.searchCount = 0;
    FilterTip::resetShownThisStart();
    pane.reset();
    pane = std::make_unique<HistoryPane>(model_, defaults_, clock_, &tips);
    pane->show();
    ASSERT_NE(pane->filterTipView(), nullptr);
    QPushButton* enable = nullptr;
    for (QPushButton* button : pane->filterTipView()->findChildren<QPushButton*>()) {
        if (button->text() == "Enable Filter") {
            enable = button;
        }
    }
    ASSERT_NE(enable, nullptr);
    // Both filters are already on, so the click changes nothing and no search follows; the tip
    // still goes away.
    QTest::mouseClick(enable, Qt::LeftButton);
    EXPECT_EQ(pane->filterTipView(), nullptr);
    clock_.advance(SearchViewModel::searchDelay);
    EXPECT_EQ(store_.searchCount, 0);

    // A new process over the same store does not show it again.
    FilterTip::resetShownThisStart();
    // A store reopened from the same file stands for a new process; the tip stays refused because
    // its retirement was saved there.
    TipsStore reopened(file);
    reopened.configure();
    EXPECT_FALSE(FilterTip(&reopened, model_).isEligible());
}

TEST_F(HistoryPaneTest, FilterTipCloseButtonRetiresIt) {
    TipsStore tips(std::filesystem::path(settings_.filePath("tips.json").toStdString()));
    tips.set(TipsStore::filterTipTotalHistoryCount, 5000);
    FilterTip::resetShownThisStart();
    auto pane = shownPane();
    pane.reset();
    pane = std::make_unique<HistoryPane>(model_, defaults_, clock_, &tips);
    pane->show();
    ASSERT_NE(pane->filterTipView(), nullptr);
    QToolButton* close = nullptr;
    for (QToolButton* button : pane->filterTipView()->findChildren<QToolButton*>()) {
        if (button->accessibleName() == "Close Tip") {
            close = button;
        }
    }
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(pane->filterTipView(), nullptr);
    EXPECT_FALSE(model_.groupDuplicateCommands());
    FilterTip::resetShownThisStart();
    // With the flag cleared the tip is still refused, so the close was saved as retirement, not
    // only as this start's showing.
    EXPECT_FALSE(FilterTip(&tips, model_).isEligible());
}

TEST_F(HistoryPaneTest, NewerRowsKeepTheSelection) {
    auto pane = shownPane();
    model_.setSelectedItemIDs({"B"});
    // Newer rows arrive in front of the list.
    model_.loadNewer();
    // D arrives in front, so B moves from row 1 to row 2; the selection, kept by id, must follow
    // it.
    store_.succeed({2, {historyRun("D", "whoami", "/src")}});
    EXPECT_EQ(pane->list()->model()->rowCount(), 4);
    EXPECT_EQ(model_.selectedItemIDs(), (std::set<std::string>{"B"}));
    const auto selected = pane->list()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().data().toString(), "ls -l");
}
