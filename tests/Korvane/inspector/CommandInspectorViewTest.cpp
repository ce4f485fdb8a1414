// The inspector column of the History page, driven by keys and clicks on the real widgets.

#include "Korvane/inspector/views/CommandInspector.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>
#include <limits>

#include "Korvane/history/HistoryDeleter.h"
#include "Korvane/history/views/HistoryPane.h"
#include "Korvane/inspector/views/ExplainCommandSheet.h"
#include "Korvane/inspector/views/MiddleElidedLabel.h"
#include "KorvaneKit/storage/DataService.h"
#include "history/HistoryPaneTestSupport.h"
#include "inspector/FakeLanguageModel.h"
#include "main/GuiTestSupport.h"
#include "shared/StoredTexts.h"

using namespace korvane;
using korvane::testing::eventually;
using Kind = CommandInspectorModel::DetailRow::Kind;

namespace {

HistoryItem run(const std::string& id, const std::string& command, const std::string& pwd,
                int64_t seconds, int64_t exitCode = 0) {
    return HistoryItem(id, 1, command, Date(std::chrono::seconds(seconds)), pwd, "S-" + id, "ann",
                       "box", exitCode, pwd, 1, "zsh");
}

class CommandInspectorViewTest : public ::testing::Test,
                                 protected korvane::testing::SearchTestModel {
  protected:
    CommandInspectorViewTest()
        : SearchTestModel(Clock::WallTime(std::chrono::seconds(1'700'003'600))) {
        defaults_.setValue("search.inspector", true);
    }

    // A shown pane over a first page of three runs; two of them run "make".
    std::unique_ptr<HistoryPane> shownPane() {
        model_.runSearch();
        store_.succeed(
            {1,
             {run("C", "make", "/srv/c", 1'700'000'300), run("B", "ls -l", "/srv/b", 1'700'000'200),
              run("A", "make", "/srv/a", 1'700'000'100, 2)}});
        auto pane = std::make_unique<HistoryPane>(model_, defaults_, clock_);
        pane->resize(1000, 700);
        korvane::testing::showActive(*pane);
        return pane;
    }
    // Answers the inspector's load with both runs of "make".
    void answerMake() {
        CommandRuns runs;
        runs.stats.runs = 2;
        runs.stats.succeeded = 1;
        runs.stats.failed = 1;
        runs.runs = {model_.items()[0], model_.items()[2]};
        store_.answerRuns(runs);
    }
};

}  // namespace

TEST_F(CommandInspectorViewTest, OnlyOneSelectedRunIsInspected) {
    auto pane = shownPane();
    CommandInspector* inspector = pane->commandInspector();
    EXPECT_FALSE(inspector->isVisible());
    model_.setSelectedItemIDs({"C"});
    EXPECT_TRUE(inspector->isVisible());
    EXPECT_EQ(inspector->commandBlock()->text(), "make");
    EXPECT_EQ(inspector->detailValue(Kind::workingDirectory)->text(), "/srv/c");
    EXPECT_TRUE(inspector->isDetailRowShown(Kind::date));
    EXPECT_FALSE(inspector->allRunsSection()->isVisible()) << "nothing until the load ends";
    answerMake();
    EXPECT_TRUE(inspector->allRunsSection()->isVisible());
    EXPECT_TRUE(inspector->recentRunsSection()->isVisible());

    model_.setSelectedItemIDs({"A", "C"});
    EXPECT_FALSE(inspector->isVisible());
    bool placeholder = false;
    for (QLabel* label : pane->inspector()->findChildren<QLabel*>()) {
        placeholder |= label->isVisible() && label->text() == "No Command Selected";
    }
    EXPECT_TRUE(placeholder);
    EXPECT_TRUE(store_.runsRequests.empty()) << "two rows load nothing";

    // A hidden column inspects nothing either.
    model_.setSelectedItemIDs({"B"});
    pane->detailsAction()->trigger();
    EXPECT_FALSE(pane->inspector()->isVisible());
    EXPECT_FALSE(inspector->model().item());
}

TEST_F(CommandInspectorViewTest, PickingByClickAndKeys) {
    auto pane = shownPane();
    CommandInspector* inspector = pane->commandInspector();
    model_.setSelectedItemIDs({"C"});
    answerMake();
    QListWidget* list = inspector->recentRunsList();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentRow(), 0) << "the inspected run is marked";
    EXPECT_TRUE(list->item(0)->isSelected());
    const auto timeFont = [&](int row) {
        return list->itemWidget(list->item(row))->findChild<QLabel*>("time")->font().weight();
    };
    EXPECT_EQ(timeFont(0), QFont::DemiBold);
    EXPECT_EQ(timeFont(1), QFont::Normal);

    // A click on the older run shows it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(inspector->model().shownRun()->id(), "A");
    EXPECT_EQ(inspector->detailValue(Kind::exitCode)->text(), "2");
    EXPECT_EQ(inspector->detailValue(Kind::session)->text(), "S-A");
    EXPECT_EQ(timeFont(1), QFont::DemiBold);
    inspector->copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "make");

    // Up goes back to the inspected run, which clears the pick.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_FALSE(inspector->model().pickedRun());
    EXPECT_EQ(inspector->detailValue(Kind::session)->text(), "S-C");
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(inspector->model().shownRun()->id(), "A");

    // The filter buttons pass the shown run's full directory and session. Either ends the
    // search shown, and the run inspected with it, until the new search's rows are in.
    inspector->directoryFilterButton()->click();
    EXPECT_EQ(model_.filterWorkingDirectory(), "/srv/a");
    EXPECT_FALSE(inspector->isVisibleTo(pane.get()));
    model_.setFilterWorkingDirectory({});
    model_.runSearch();
    store_.succeed(
        {1,
         {run("C", "make", "/srv/c", 1'700'000'300), run("B", "ls -l", "/srv/b", 1'700'000'200),
          run("A", "make", "/srv/a", 1'700'000'100, 2)}});
    ASSERT_EQ(model_.selectedItemIDs(), std::set<std::string>{"C"}) << "the selection is back";
    answerMake();
    ASSERT_EQ(list->count(), 2);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    ASSERT_EQ(inspector->model().shownRun()->id(), "A");
    inspector->sessionFilterButton()->click();
    EXPECT_EQ(model_.filterSessionId(), "S-A");
    EXPECT_EQ(inspector->directoryFilterButton()->toolTip(),
              "Filter All by Selected Working Directory");
    EXPECT_EQ(inspector->directoryFilterButton()->accessibleName(),
              "Filter All by Selected Working Directory");
    EXPECT_EQ(inspector->sessionFilterButton()->accessibleName(),
              "Filter All by Selected Session ID");
}

TEST_F(CommandInspectorViewTest, TabReachesFiltersRecentRunsAndActionsInOrder) {
    auto pane = shownPane();
    CommandInspector* inspector = pane->commandInspector();
    bool explained = false;
    inspector->setExplainCommand([&](const QString& command) { explained = command == "make"; });
    inspector->setAddToNotebook([](const std::vector<std::string>&) {});
    model_.setSelectedItemIDs({"C"});
    answerMake();
    const std::vector<QWidget*> expected = {
        inspector->directoryFilterButton(), inspector->sessionFilterButton(),
        inspector->recentRunsList(),        inspector->copyButton(),
        inspector->explainButton(),         inspector->notebookButton(),
        inspector->deleteButton()};
    inspector->commandBlock()->copyButton()->setFocus();
    std::vector<QWidget*> reached;
    for (int step = 0; step < 30 && reached.size() < expected.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        if (std::find(expected.begin(), expected.end(), focus) != expected.end() &&
            std::find(reached.begin(), reached.end(), focus) == reached.end()) {
            reached.push_back(focus);
        }
    }
    EXPECT_EQ(reached, expected);
    inspector->explainButton()->click();
    EXPECT_TRUE(explained);
}

// Every action shows its icon, so that their titles line up; "Explain Command…" too.
TEST_F(CommandInspectorViewTest, EveryActionHasItsIcon) {
    korvane::testing::FakeLanguageModel language;
    auto pane = shownPane();
    pane->setLanguageModel(&language);
    model_.setSelectedItemIDs({"C"});
    CommandInspector* inspector = pane->commandInspector();
    ASSERT_TRUE(inspector->explainButton()->isVisible());
    for (QPushButton* button :
         {inspector->copyButton(), inspector->explainButton(), inspector->deleteButton()}) {
        EXPECT_FALSE(button->icon().isNull()) << button->text().toStdString();
        EXPECT_EQ(button->x(), inspector->copyButton()->x()) << button->text().toStdString();
    }
}

TEST_F(CommandInspectorViewTest, ExplainAndNotebookStayHiddenWithoutTheirHooks) {
    auto pane = shownPane();
    model_.setSelectedItemIDs({"C"});
    CommandInspector* inspector = pane->commandInspector();
    EXPECT_FALSE(inspector->explainButton()->isVisible());
    EXPECT_FALSE(inspector->notebookButton()->isVisible());
    EXPECT_TRUE(inspector->copyButton()->isVisible());
    EXPECT_TRUE(inspector->deleteButton()->isVisible());
}

TEST_F(CommandInspectorViewTest, TheRelativeDateStaysCurrentOnlyWhileItIsShown) {
    const int64_t now = 1'700'003'600;
    model_.runSearch();
    store_.succeed({1, {run("N", "make", "/srv/n", now - 8), run("O", "ls", "/srv/o", now - 9)}});
    auto pane = std::make_unique<HistoryPane>(model_, defaults_, clock_);
    pane->resize(1000, 700);
    korvane::testing::showActive(*pane);
    model_.setSelectedItemIDs({"N"});
    CommandInspector* inspector = pane->commandInspector();
    QLabel* age = inspector->detailLine(Kind::date);
    EXPECT_EQ(age->text(), "8 seconds ago");
    struct Step {
        int seconds;  // moved on from the step before
        QString text;
    };
    for (const Step& step : {Step{1, "9 seconds ago"}, Step{92, "1 minute ago"},
                             Step{3600, "1 hour ago"}, Step{86400, "1 day ago"}}) {
        clock_.advance(std::chrono::seconds(step.seconds));
        EXPECT_EQ(age->text(), step.text);
    }

    // With the column hidden nothing wakes any more, and shown again it reads as now.
    pane->detailsAction()->trigger();
    ASSERT_FALSE(inspector->isVisible());
    clock_.advance(std::chrono::hours(2));
    EXPECT_EQ(clock_.pendingCount(), 0u);
    model_.setSelectedItemIDs({"O"});
    pane->detailsAction()->trigger();
    ASSERT_TRUE(inspector->isVisible());
    EXPECT_EQ(age->text(), "1 day ago");
    model_.setSelectedItemIDs({});
    clock_.advance(std::chrono::hours(2));
    EXPECT_EQ(clock_.pendingCount(), 0u) << "nothing relative is shown";
}

TEST_F(CommandInspectorViewTest, ValuesShowLiterallyAndCanBeSelected) {
    model_.runSearch();
    store_.succeed({1,
                    {HistoryItem("M", 1, "<b>x</b>", std::nullopt, "<img src=a>", "S", "<i>", "",
                                 std::nullopt, "", std::nullopt, "")}});
    auto pane = std::make_unique<HistoryPane>(model_, defaults_, clock_);
    pane->resize(1000, 700);
    pane->show();
    model_.setSelectedItemIDs({"M"});
    CommandInspector* inspector = pane->commandInspector();
    for (const Kind kind : {Kind::workingDirectory, Kind::session, Kind::machine}) {
        QLabel* value = inspector->detailValue(kind);
        EXPECT_EQ(value->textFormat(), Qt::PlainText);
        EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByKeyboard);
        EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
    EXPECT_EQ(inspector->detailValue(Kind::workingDirectory)->text(), "<img src=a>");
    EXPECT_EQ(inspector->detailValue(Kind::machine)->text(), "<i>");
    EXPECT_FALSE(inspector->detailValue(Kind::shell)->textInteractionFlags() &
                 Qt::TextSelectableByMouse);
}

TEST_F(CommandInspectorViewTest, LongDirectoriesAndCommandsKeepEveryValueInView) {
    const std::string directory =
        "/home/ann/src/company/infrastructure/git-tools/scripts/release-automation/internal";
    std::string longCommand;
    for (int line = 0; line < 5000; ++line) {
        longCommand += "echo " + std::to_string(line) + "\n";
    }
    model_.runSearch();
    store_.succeed({1,
                    {run("L", longCommand, directory, 1'700'000'300, 255),
                     run("K", "make", directory + "/deeper/still/further", 1'700'000'200, 255)}});
    auto pane = std::make_unique<HistoryPane>(model_, defaults_, clock_);
    pane->resize(1000, 700);
    korvane::testing::showActive(*pane);
    CommandInspector* inspector = pane->commandInspector();

    // Recent Runs: the exit code whole, right of the long directories.
    model_.setSelectedItemIDs({"K"});
    CommandRuns runs;
    runs.stats.runs = 2;
    runs.stats.failed = 2;
    runs.runs = {model_.items()[1], model_.items()[0]};
    store_.answerRuns(runs);
    QApplication::processEvents();
    QListWidget* list = inspector->recentRunsList();
    ASSERT_EQ(list->count(), 2);
    for (int row = 0; row < list->count(); ++row) {
        QLabel* code = nullptr;
        for (QLabel* label : list->itemWidget(list->item(row))->findChildren<QLabel*>()) {
            if (label->text() == "255") {
                code = label;
            }
        }
        ASSERT_NE(code, nullptr) << row;
        EXPECT_GE(code->width(), code->sizeHint().width()) << row;
        EXPECT_LE(code->mapTo(list->viewport(), QPoint(code->width(), 0)).x(),
                  list->viewport()->width())
            << row;
    }
    // The working directory breaks between folder names, not inside one.
    const QString shown = inspector->detailValue(Kind::workingDirectory)->text();
    ASSERT_TRUE(shown.contains('\n')) << shown.toStdString();
    for (qsizetype at = shown.indexOf('\n'); at >= 0; at = shown.indexOf('\n', at + 1)) {
        EXPECT_EQ(shown.at(at - 1), QLatin1Char('/')) << shown.toStdString();
    }
}

// Every recent run shows its whole exit code right of its directory, at the list's width as it
// is now: when first shown, after the column is hidden and shown again, after a new search,
// once the inspector scrolls, and in a narrowed column.
TEST_F(CommandInspectorViewTest, RecentRunsFollowTheWidthOfTheirColumn) {
    const std::string directory = "/home/ann/src/company/infrastructure/release-automation";
    const std::array<int64_t, 3> codes = {130, 2, 0};
    std::vector<HistoryItem> items;
    for (int number = 0; number < 20; ++number) {
        items.push_back(run("R" + std::to_string(number), "make",
                            directory + "/" + std::to_string(number), 1'700'000'000 - number * 60,
                            codes[number % 3]));
    }
    const auto search = [&] {
        model_.runSearch();
        store_.succeed({1, items});
    };
    search();
    auto pane = std::make_unique<HistoryPane>(model_, defaults_, clock_);
    pane->resize(1000, 700);
    korvane::testing::showActive(*pane);
    CommandInspector* inspector = pane->commandInspector();
    const auto answer = [&] {
        CommandRuns runs;
        runs.stats.runs = 20;
        runs.stats.failed = 14;
        runs.stats.succeeded = 6;
        runs.runs = items;
        store_.answerRuns(runs);
        QApplication::processEvents();
    };
    model_.setSelectedItemIDs({"R0"});
    answer();

    const auto expectWholeCodes = [&](const char* when) {
        SCOPED_TRACE(when);
        QListWidget* list = inspector->recentRunsList();
        ASSERT_GE(list->count(), 3);
        // Rows are laid out again a moment after the list's width changes.
        EXPECT_TRUE(eventually([&] {
            QWidget* last = list->itemWidget(list->item(list->count() - 1));
            return last->width() == list->viewport()->width();
        })) << "the rows taking the list's width "
            << list->viewport()->width();
        for (int row = 0; row < list->count(); ++row) {
            QWidget* widget = list->itemWidget(list->item(row));
            const QString expected = QString::number(codes[static_cast<size_t>(row) % 3]);
            QLabel* code = nullptr;
            for (QLabel* label : widget->findChildren<QLabel*>()) {
                if (label->text() == expected) {
                    code = label;
                }
            }
            auto* place = widget->findChild<MiddleElidedLabel*>();
            ASSERT_NE(code, nullptr) << row;
            ASSERT_NE(place, nullptr) << row;
            EXPECT_TRUE(code->isVisible()) << row;
            EXPECT_GE(code->width(), code->sizeHint().width()) << row;
            const int codeRight = code->mapTo(list->viewport(), QPoint(code->width(), 0)).x();
            EXPECT_LE(codeRight, list->viewport()->width()) << row;
            const int placeRight = place->mapTo(list->viewport(), QPoint(place->width(), 0)).x();
            EXPECT_LE(placeRight, code->mapTo(list->viewport(), QPoint(0, 0)).x()) << row;
            EXPECT_LE(place->fontMetrics().horizontalAdvance(place->text()), place->width()) << row;
        }
    };
    expectWholeCodes("first shown");

    QTest::keyClick(pane.get(), Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(pane.get(), Qt::Key_I, Qt::ControlModifier);
    ASSERT_TRUE(inspector->isVisible());
    // A column shown again loads its statistics again.
    while (!store_.runsRequests.empty()) {
        answer();
    }
    expectWholeCodes("details hidden and shown again");

    search();
    model_.setSelectedItemIDs({"R0"});
    while (!store_.runsRequests.empty()) {
        answer();
    }
    expectWholeCodes("after a new search");

    auto* splitter = pane->findChild<QSplitter*>();
    ASSERT_NE(splitter, nullptr);
    splitter->setSizes(
        {1000 - HistoryPane::inspectorMinimumWidth, HistoryPane::inspectorMinimumWidth});
    QApplication::processEvents();
    ASSERT_LT(inspector->width(), HistoryPane::inspectorInitialWidth);
    expectWholeCodes("in a narrowed column");
}

// Each command the block shows takes the height of its own text, up to ten lines in view with
// the rest scrolled to, whatever was shown before; a word longer than the block wraps inside
// it. The last line of a long command is reached with the keyboard and with the wheel.
TEST_F(CommandInspectorViewTest, CommandBlockShowsTheLinesOfEachCommand) {
    std::string manyLines;
    for (int line = 0; line < 5000; ++line) {
        manyLines += "echo " + std::to_string(line) + "\n";
    }
    const std::string url = "curl https://example.com/" + std::string(150, 'x') + "/end";
    std::string someLines;
    for (int line = 0; line < 30; ++line) {
        someLines += "step " + std::to_string(line) + "\n";
    }
    someLines += "last";
    model_.runSearch();
    store_.succeed(
        {1,
         {run("L", manyLines, "/srv", 1'700'000'400), run("M", someLines, "/srv", 1'700'000'350),
          run("W", std::string(200'000, 'w'), "/srv", 1'700'000'300),
          run("U", url, "/srv", 1'700'000'200), run("K", "make", "/srv", 1'700'000'100),
          run("T", "git status\ngit diff", "/srv", 1'700'000'000)}});
    auto pane = std::make_unique<HistoryPane>(model_, defaults_, clock_);
    pane->resize(1000, 700);
    korvane::testing::showActive(*pane);
    CodeTextArea* area = pane->commandInspector()->commandBlock()->textArea();

    struct Shown {
        int lines = 0;     // lines wholly in view
        int cut = 0;       // lines partly in view
        qreal widest = 0;  // the widest laid-out line
        bool scrolls = false;
    };
    const auto shown = [&] {
        Shown result;
        const QRect view = area->viewport()->rect();
        for (QTextBlock block = area->document()->begin(); block.isValid(); block = block.next()) {
            const QTextLayout* layout = block.layout();
            QTextCursor cursor(block);
            cursor.movePosition(QTextCursor::StartOfBlock);
            if (area->cursorRect(cursor).top() > view.bottom()) {
                break;
            }
            for (int index = 0; index < layout->lineCount(); ++index) {
                const QTextLine line = layout->lineAt(index);
                cursor.setPosition(block.position() + line.textStart());
                const QRect at = area->cursorRect(cursor);
                if (at.top() > view.bottom()) {
                    break;
                }
                result.widest = std::max(result.widest, line.naturalTextWidth());
                if (at.top() >= view.top() && at.bottom() <= view.bottom()) {
                    ++result.lines;
                } else if (at.top() < view.bottom() && at.bottom() > view.top()) {
                    ++result.cut;
                }
            }
        }
        result.scrolls = area->verticalScrollBar()->maximum() > 0;
        return result;
    };
    struct Step {
        const char* id;
        int lines;
        bool scrolls;
    };
    for (const Step& step : {Step{"K", 1, false}, Step{"L", 10, true}, Step{"K", 1, false},
                             Step{"W", 10, true}, Step{"T", 2, false}, Step{"U", 0, false},
                             Step{"L", 10, true}, Step{"M", 10, true}, Step{"T", 2, false}}) {
        SCOPED_TRACE(step.id);
        model_.setSelectedItemIDs({step.id});
        const auto expectedLines = [&] {
            return step.lines > 0 ? step.lines : area->document()->begin().layout()->lineCount();
        };
        // The layouts around the block take the new height as the event loop goes on.
        eventually([&] {
            const Shown now = shown();
            return now.lines == expectedLines() && now.scrolls == step.scrolls;
        });
        const Shown now = shown();
        EXPECT_EQ(now.cut, 0);
        EXPECT_EQ(now.scrolls, step.scrolls);
        EXPECT_LE(now.widest, area->viewport()->width());
        EXPECT_EQ(now.lines, expectedLines());
        if (step.lines == 0) {
            // The URL wraps inside the block, all of it in view.
            EXPECT_GT(now.lines, 1);
        }
    }

    // The end of the text is in view, on its last line: the scroll bar at its end.
    const auto lastLineInView = [&] {
        QTextCursor end(area->document());
        end.movePosition(QTextCursor::End);
        const QRect at = area->cursorRect(end);
        const QRect view = area->viewport()->rect();
        return at.top() >= view.top() && at.bottom() <= view.bottom() &&
               area->verticalScrollBar()->value() == area->verticalScrollBar()->maximum();
    };
    for (const char* id : {"L", "W", "M"}) {
        SCOPED_TRACE(id);
        model_.setSelectedItemIDs({id});
        eventually([&] { return shown().lines == 10; });
        ASSERT_FALSE(lastLineInView());
        area->setFocus();
        QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier);
        EXPECT_TRUE(eventually(lastLineInView)) << "by the keyboard";
        EXPECT_EQ(shown().cut, 0);
        QTest::keyClick(area, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_TRUE(eventually([&] { return area->verticalScrollBar()->value() == 0; }));
    }
    // The wheel over the block turns its lines, not the column's, down to the last.
    QPoint inBlock = area->viewport()->rect().center();
    for (int turn = 0; turn < 100 && !lastLineInView(); ++turn) {
        QWheelEvent wheel(inBlock, area->viewport()->mapToGlobal(inBlock), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area->viewport(), &wheel);
        QApplication::processEvents();
    }
    EXPECT_TRUE(lastLineInView()) << "by the wheel";
    EXPECT_EQ(area->document()->lastBlock().text(), "last");
}

// A command of one very long word costs the inspector and the explanation sheet what the lines
// in sight cost: selecting its run, showing the column again, dragging the column, scrolling to
// the end and opening the sheet each stay far within the bound (each took seconds to minutes
// when the block laid out the whole word, again for each width). The block shows ten lines and
// scrolls to the rest, the last characters included; the copy button and a copy of the whole
// selection give the exact command.
TEST_F(CommandInspectorViewTest, AVeryLongWordShowsAtOnceAndScrollsToItsEnd) {
    const std::string word = "echo " + std::string(1'000'000, 'x');
    model_.runSearch();
    store_.succeed(
        {1, {run("W", word, "/srv", 1'700'000'300), run("K", "make", "/srv", 1'700'000'200)}});
    korvane::testing::FakeLanguageModel language;
    auto pane = std::make_unique<HistoryPane>(model_, defaults_, clock_);
    pane->setLanguageModel(&language);
    pane->resize(1000, 700);
    korvane::testing::showActive(*pane);
    CommandInspector* inspector = pane->commandInspector();
    CodeTextArea* area = inspector->commandBlock()->textArea();
    // Generous, and in the GUI thread's own CPU time: the machine is shared and the build
    // sanitized.
    constexpr double boundMs = 3000;
    // The longest of them is kept in the test's report (--gtest_output=xml).
    double longestMs = 0;
    const auto timed = [&longestMs](const std::function<void()>& action) {
        const double began = korvane::testing::threadCpuMs();
        action();
        QApplication::processEvents();
        const double spent = korvane::testing::threadCpuMs() - began;
        longestMs = std::max(longestMs, spent);
        RecordProperty("longestMs", std::to_string(longestMs));
        return spent;
    };
    // `lines` lines in view, and the rest scrolled to.
    const auto expectCut = [&](CodeTextArea* block, int lines) {
        const QFontMetrics metrics(block->font());
        EXPECT_GT(block->verticalScrollBar()->maximum(), 0);
        EXPECT_GE(block->viewport()->height(), lines * metrics.height());
        EXPECT_LT(block->viewport()->height(), (lines + 1) * metrics.lineSpacing() + 2);
    };
    // The last characters of the command in view once the block is scrolled to its end.
    const auto expectEndReached = [&](CodeTextArea* block) {
        QTextCursor end(block->document());
        end.movePosition(QTextCursor::End);
        EXPECT_TRUE(block->viewport()->rect().contains(block->cursorRect(end)));
        EXPECT_EQ(block->verticalScrollBar()->value(), block->verticalScrollBar()->maximum());
        EXPECT_TRUE(block->document()->lastBlock().text().endsWith("xxxx"));
    };

    // The list's row: ten lines, and a tooltip that shows the command's beginning.
    HistoryListView* list = pane->historyList();
    const QModelIndex row = list->model()->index(0, 0);
    EXPECT_EQ(list->rowDelegate()->commandLineCount(row),
              HistoryRowPresentation::maximumCommandLines);
    const QString tooltip = list->rowDelegate()->tooltip(row, HistoryRowDelegate::Part::command);
    EXPECT_LT(tooltip.size(), 5000);
    EXPECT_TRUE(tooltip.startsWith("echo xxxx"));
    EXPECT_TRUE(tooltip.contains(QString(QChar(0x2026)) + "\n\nWorking directory: /srv"));

    EXPECT_LT(timed([&] { model_.setSelectedItemIDs({"W"}); }), boundMs) << "selecting the run";
    expectCut(area, HistoryRowPresentation::maximumCommandLines);
    EXPECT_LT(timed([&] {
                  QTest::keyClick(pane.get(), Qt::Key_I, Qt::ControlModifier);
                  QApplication::processEvents();
                  QTest::keyClick(pane.get(), Qt::Key_I, Qt::ControlModifier);
              }),
              boundMs)
        << "the column hidden and shown again";
    auto* splitter = pane->findChild<QSplitter*>();
    ASSERT_NE(splitter, nullptr);
    for (const int inspectorWidth : {300, 340, 420, 500}) {
        EXPECT_LT(timed([&] {
                      splitter->setSizes({1000 - inspectorWidth, inspectorWidth});
                  }),
                  boundMs)
            << "a step of the column's drag to " << inspectorWidth;
        expectCut(area, HistoryRowPresentation::maximumCommandLines);
    }

    area->setFocus();
    EXPECT_LT(timed([&] { QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier); }), boundMs)
        << "scrolling to the end";
    expectEndReached(area);

    inspector->commandBlock()->copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), word);
    QApplication::clipboard()->clear();
    area->selectAll();
    area->copy();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), word)
        << "the pieces the block lays out apart are one line of the command";

    ASSERT_TRUE(inspector->explainButton()->isVisible());
    EXPECT_LT(timed([&] { inspector->explainButton()->click(); }), boundMs) << "opening the sheet";
    auto* sheet = static_cast<ExplainCommandSheet*>(pane->explainSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_EQ(sheet->model().command().toStdString(), word);
    CodeTextArea* sheetArea = sheet->commandBlock()->textArea();
    EXPECT_GT(sheetArea->verticalScrollBar()->maximum(), 0);
    sheetArea->setFocus();
    EXPECT_LT(timed([&] { QTest::keyClick(sheetArea, Qt::Key_End, Qt::ControlModifier); }), boundMs)
        << "scrolling the sheet's block to the end";
    expectEndReached(sheetArea);
    sheet->reject();
}

// A command of a million characters costs the GUI thread, for each new width, what one of ten
// thousand costs: the History row, the inspector's block and the explanation sheet's block
// convert the beginning their lines show once for the command, and a width lays out only that
// again. Measured over steps of the column's drag, the column hidden and shown and the window
// widened, with the sheet open, in the GUI thread's own CPU time, which a loaded machine's waits
// for a core do not count.
TEST_F(CommandInspectorViewTest, ANewWidthCostsTheSameForAMillionCharacters) {
    korvane::testing::FakeLanguageModel language;
    const auto cost = [&](size_t length) {
        const std::string id = "W" + std::to_string(length);
        model_.runSearch();
        store_.succeed({1,
                        {run(id, "echo " + std::string(length, 'x'), "/srv", 1'700'000'300),
                         run("K", "make", "/srv", 1'700'000'200)}});
        auto pane = std::make_unique<HistoryPane>(model_, defaults_, clock_);
        pane->setLanguageModel(&language);
        pane->resize(1000, 700);
        korvane::testing::showActive(*pane);
        auto* splitter = pane->findChild<QSplitter*>();
        model_.setSelectedItemIDs({id});
        pane->commandInspector()->explainButton()->click();
        auto* sheet = static_cast<ExplainCommandSheet*>(pane->explainSheet());
        EXPECT_NE(sheet, nullptr);
        QApplication::processEvents();
        const double began = korvane::testing::threadCpuMs();
        for (int round = 0; round < 2; ++round) {
            for (const int inspectorWidth : {300, 340, 420, 500, 380}) {
                splitter->setSizes({1000 - inspectorWidth, inspectorWidth});
                pane->repaint();
            }
            QTest::keyClick(pane.get(), Qt::Key_I, Qt::ControlModifier);
            QApplication::processEvents();
            QTest::keyClick(pane.get(), Qt::Key_I, Qt::ControlModifier);
            pane->repaint();
            pane->resize(1100 - 50 * round, 700);
            pane->repaint();
            if (sheet != nullptr) {
                sheet->resize(sheet->width() + 40, sheet->height());
                sheet->repaint();
            }
            QApplication::processEvents();
        }
        const double spent = korvane::testing::threadCpuMs() - began;
        if (sheet != nullptr) {
            EXPECT_GT(sheet->commandBlock()->textArea()->verticalScrollBar()->maximum(), 0);
            sheet->reject();
        }
        return spent;
    };
    // Each the least of five, taken in turn, so that a moment of load around one of them does
    // not count as the command's; the first also makes the fonts and first layouts a process
    // makes once. Other work on the machine still adds to a thread's CPU time (caches and cores
    // shared) by up to about twice; laying the whole command out again for each width costs
    // it ten times and more.
    double small = std::numeric_limits<double>::infinity();
    double large = small;
    for (int sample = 0; sample < 5; ++sample) {
        small = std::min(small, cost(10'000));
        large = std::min(large, cost(1'000'000));
    }
    RecordProperty("smallMs", std::to_string(small));
    RecordProperty("largeMs", std::to_string(large));
    EXPECT_LT(large, 4 * small) << "10,000 characters: " << small
                                << " ms of CPU, 1,000,000: " << large << " ms";
}

// Over the real data service: the load runs on its thread, and the deletion goes through the
// page's dialog.
class CommandInspectorServiceTest : public ::testing::Test {
  protected:
    CommandInspectorServiceTest()
        : thread_(temporaryService()),
          defaults_(folder_.filePath("Korvane.conf")),
          model_(thread_, defaults_, clock_),
          deleter_(thread_, model_) {
        defaults_.setValue("search.inspector", true);
        // "make" ran 25 times; "ls" once, last.
        for (int number = 1; number <= 25; ++number) {
            thread_.service().saveHistory(
                run("M" + std::to_string(100 + number), "make", "/srv", 1'700'000'000 + number));
        }
        thread_.service().saveHistory(run("Z", "ls", "/srv", 1'700'001'000));
    }

    std::unique_ptr<DataService> temporaryService() {
        auto database = std::make_unique<Database>(
            std::filesystem::path(folder_.filePath("history.db").toStdString()), false);
        database->openDatabase();
        return std::make_unique<DataService>(std::move(database), true);
    }
    void search(bool group) {
        model_.setGroupDuplicateCommands(group);
        bool done = false;
        model_.runSearch([&] { done = true; });
        ASSERT_TRUE(eventually([&] { return done; }));
    }

    QTemporaryDir folder_;
    ManualClock clock_;
    ServiceThread thread_;
    UserDefaults defaults_;
    SearchViewModel model_;
    HistoryDeleter deleter_;
};

TEST_F(CommandInspectorServiceTest, DeletingAPickedRunThatIsNotLoadedOffersOnlyDelete) {
    search(true);
    ASSERT_EQ(model_.items().size(), 2u);
    auto pane = std::make_unique<HistoryPane>(model_, defaults_, clock_, nullptr, &deleter_);
    pane->resize(1000, 700);
    pane->show();
    model_.setSelectedItemIDs({"M125"});
    CommandInspector* inspector = pane->commandInspector();
    ASSERT_TRUE(eventually([&] { return inspector->recentRunsList()->count() == 20; }));
    inspector->model().pick("M110");
    ASSERT_EQ(inspector->model().shownRun()->id(), "M110");
    inspector->deleteButton()->click();
    ASSERT_TRUE(eventually([&] { return pane->deletionDialog() != nullptr; }));
    QMessageBox* dialog = pane->deletionDialog();
    std::vector<QString> titles;
    QAbstractButton* deleteButton = nullptr;
    for (QAbstractButton* button : dialog->buttons()) {
        if (dialog->buttonRole(button) == QMessageBox::DestructiveRole) {
            titles.push_back(button->text());
            deleteButton = button;
        }
    }
    EXPECT_EQ(titles, std::vector<QString>{"Delete"});
    deleteButton->click();
    ASSERT_TRUE(eventually([&] {
        return thread_.service()
                   .execute("SELECT deleted FROM history WHERE id = 'M110'")
                   .rows.front()
                   .front()
                   .number() == 1;
    }));
    // The deleted picked run stays shown; nothing loads again.
    EXPECT_EQ(inspector->model().shownRun()->id(), "M110");
    EXPECT_EQ(thread_.service()
                  .execute("SELECT count(*) FROM history WHERE deleted = 0")
                  .rows.front()
                  .front()
                  .number(),
              25);
}

TEST_F(CommandInspectorServiceTest, LeavingHistoryDuringALoadIsSafe) {
    search(false);
    for (int round = 0; round < 5; ++round) {
        auto pane = std::make_unique<HistoryPane>(model_, defaults_, clock_, nullptr, &deleter_);
        pane->show();
        model_.setSelectedItemIDs({"M11" + std::to_string(round)});
        model_.setSelectedItemIDs({"Z"});
        pane.reset();
    }
    // Let every answer arrive: each finds its inspector gone.
    QTest::qWait(200);
    auto pane = std::make_unique<HistoryPane>(model_, defaults_, clock_, nullptr, &deleter_);
    pane->show();
    model_.setSelectedItemIDs({"M125"});
    ASSERT_TRUE(
        eventually([&] { return pane->commandInspector()->allRunsSection()->isVisible(); }));
    // Runs, Succeeded, First Run and Average Duration.
    EXPECT_EQ(pane->commandInspector()->allRunsForm()->rowCount(), 4);
}

// Recent Runs draws each exit code in its outcome's colour, as Details does (0 green, a failure
// red, an interruption dimmed), and each directory in the secondary style: checked in the
// pixels drawn, where a label inside the list would take the list's own text colour.
TEST_F(CommandInspectorViewTest, RecentRunsDrawTheirExitCodesAndDirectoriesInTheirStyles) {
    auto pane = shownPane();
    CommandInspector* inspector = pane->commandInspector();
    model_.setSelectedItemIDs({"B"});
    CommandRuns runs;
    runs.stats.runs = 3;
    runs.runs = {model_.items()[1], model_.items()[0], model_.items()[2],
                 run("D", "ls -l", "/srv/d", 1'700'000'050, 130)};
    store_.answerRuns(runs);
    QApplication::processEvents();
    QListWidget* list = inspector->recentRunsList();
    ASSERT_EQ(list->count(), 4);
    struct Ink {
        int darkest = 255;  // the least lightness of a pixel
        int greenest = -255;
        int reddest = -255;
    };
    const auto inkOf = [&](QWidget* label) {
        const QImage image =
            inspector->grab(QRect(label->mapTo(inspector, QPoint(0, 0)), label->size())).toImage();
        Ink ink;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                ink.darkest = std::min(ink.darkest, pixel.lightness());
                ink.greenest =
                    std::max(ink.greenest, pixel.green() - std::max(pixel.red(), pixel.blue()));
                ink.reddest =
                    std::max(ink.reddest, pixel.red() - std::max(pixel.green(), pixel.blue()));
            }
        }
        return ink;
    };
    const auto labelOf = [&](int row, const QString& text) -> QWidget* {
        for (QLabel* label : list->itemWidget(list->item(row))->findChildren<QLabel*>()) {
            if (label->text() == text) {
                return label;
            }
        }
        return nullptr;
    };
    // Row 0 is the inspected run, drawn selected; the others on the list's background.
    QWidget* success = labelOf(1, "0");
    QWidget* failure = labelOf(2, "2");
    QWidget* interrupted = labelOf(3, "130");
    ASSERT_TRUE(success && failure && interrupted);
    EXPECT_GT(inkOf(success).greenest, 50) << "0 in green";
    EXPECT_GT(inkOf(failure).reddest, 80) << "a failure in red";
    const Ink dimmed = inkOf(interrupted);
    EXPECT_GT(dimmed.darkest, 90) << "an interruption dimmed, not in the text's own black";
    EXPECT_LT(dimmed.darkest, 230) << "yet drawn";
    auto* directory = list->itemWidget(list->item(1))->findChild<MiddleElidedLabel*>();
    ASSERT_NE(directory, nullptr);
    const Ink secondary = inkOf(directory);
    EXPECT_GT(secondary.darkest, 45) << "the directory in the secondary style";
    EXPECT_LT(secondary.darkest, 200);
}

// The inspector and the explanation sheet show direction controls visibly in the command and
// the directory; the copy button, a copy of part of the block and the sheet's question keep
// the exact characters.
TEST_F(CommandInspectorViewTest, DirectionControlsShowVisiblyAndCopyExactly) {
    const QString command = QString::fromUtf8("ls invoice\u202Efdp.exe");
    const QString directory = QString::fromUtf8("/srv/\u2067box");
    model_.runSearch();
    store_.succeed({1, {run("R", command.toStdString(), directory.toStdString(), 1'700'000'300)}});
    korvane::testing::FakeLanguageModel language;
    auto pane = std::make_unique<HistoryPane>(model_, defaults_, clock_);
    pane->setLanguageModel(&language);
    pane->resize(1000, 700);
    korvane::testing::showActive(*pane);
    CommandInspector* inspector = pane->commandInspector();
    model_.setSelectedItemIDs({"R"});
    CodeTextArea* area = inspector->commandBlock()->textArea();
    EXPECT_EQ(area->toPlainText(), "ls invoice<U+202E>fdp.exe");
    EXPECT_EQ(inspector->detailValue(Kind::workingDirectory)->text(), "/srv/<U+2067>box");

    inspector->commandBlock()->copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), command);
    // "invoice<U+" selected: the control is taken whole.
    QTextCursor cursor(area->document());
    cursor.setPosition(3);
    cursor.setPosition(13, QTextCursor::KeepAnchor);
    area->setTextCursor(cursor);
    area->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("invoice\u202E"));
    inspector->copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), command);

    inspector->explainButton()->click();
    auto* sheet = static_cast<ExplainCommandSheet*>(pane->explainSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->commandBlock()->textArea()->toPlainText(), "ls invoice<U+202E>fdp.exe");
    EXPECT_EQ(sheet->model().command(), command);
    sheet->reject();
}

// The working directory, the session and the machine are shown with their direction controls
// written, isolates around right-to-left words, one break for each line end and, when long,
// cut in the middle; a copy of them, all or part, by key or by the Edit menu's Copy, gives the
// stored characters.
TEST_F(CommandInspectorViewTest, DetailsValueCopiesTheStoredText) {
    auto texts = korvane::testing::storedTexts();
    texts.push_back({"a long directory cut in the middle", QString(3773, QLatin1Char('a')) + "/end",
                     "aaaa", "end"});
    QClipboard* clipboard = QApplication::clipboard();
    for (const auto& text : texts) {
        SCOPED_TRACE(text.name);
        const QString directory = "/srv/" + text.stored;
        model_.runSearch();
        store_.succeed(
            {1,
             {HistoryItem("R", 1, "ls", Date(std::chrono::seconds(1'700'000'000)),
                          directory.toStdString(), text.stored.toStdString(), "ann",
                          text.stored.toStdString(), 0, directory.toStdString(), 1, "zsh")}});
        auto pane = std::make_unique<HistoryPane>(model_, defaults_, clock_);
        pane->resize(1000, 700);
        korvane::testing::showActive(*pane);
        model_.setSelectedItemIDs({"R"});
        QApplication::processEvents();
        CommandInspector* inspector = pane->commandInspector();
        const struct {
            Kind kind;
            QString stored;
        } values[] = {{Kind::workingDirectory, directory},
                      {Kind::session, text.stored},
                      {Kind::machine, "ann@" + text.stored}};
        for (const auto& value : values) {
            SCOPED_TRACE(static_cast<int>(value.kind));
            QLabel* label = inspector->detailValue(value.kind);
            ASSERT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
            const QString shown = label->text();
            label->setSelection(0, static_cast<int>(shown.size()));
            clipboard->clear();
            QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(clipboard->text().toUtf8(), value.stored.toUtf8()) << "all, by Ctrl+C";

            const qsizetype first = shown.indexOf(text.first);
            const qsizetype last = shown.lastIndexOf(text.last);
            if (first < 0 || last < first) {
                continue;  // cut out of what is shown
            }
            label->setSelection(static_cast<int>(first),
                                static_cast<int>(last + text.last.size() - first));
            clipboard->clear();
            QMetaObject::invokeMethod(label, "copy");
            const qsizetype from = value.stored.indexOf(text.first);
            const qsizetype to = value.stored.lastIndexOf(text.last) + text.last.size();
            EXPECT_EQ(clipboard->text().toUtf8(), value.stored.mid(from, to - from).toUtf8())
                << "part, by the Edit menu's Copy";
        }
    }
}
