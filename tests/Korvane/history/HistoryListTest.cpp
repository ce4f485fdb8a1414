// The History list: its model's rows and change reports, and the page's list driven by clicks,
// keys and the clipboard.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QToolTip>
#include <cstdlib>
#include <optional>

#include "Korvane/history/HistoryCopy.h"
#include "Korvane/history/views/HistoryPane.h"
#include "Korvane/shared/DrawnText.h"
#include "Korvane/shared/LeftToRightText.h"
#include "KorvaneKit/support/DirectionControls.h"
#include "history/HistoryPaneTestSupport.h"
#include "main/GuiTestSupport.h"
#include "shared/GraphemeStarts.h"

using namespace korvane;
using Kind = HistoryListModel::RowKind;

namespace {

// 2023-11-14 22:13:20 UTC, the manual clock's start.
constexpr int64_t now = 1'700'000'000;

HistoryItem run(const std::string& id, const std::string& command, int64_t secondsAgo = 60) {
    return HistoryItem(id, 7, command, Date(std::chrono::seconds(now - secondsAgo)), "/src", "S1",
                       "me", "host", 0, "/src", 1, "zsh");
}

// `count` runs a minute apart, newest first, from `first` on.
std::vector<HistoryItem> page(int count, int first = 0) {
    std::vector<HistoryItem> runs;
    for (int index = first; index < first + count; ++index) {
        runs.push_back(run("R" + std::to_string(1000 + index), "cmd " + std::to_string(index),
                           60 * (index + 1)));
    }
    return runs;
}

class HistoryListTest : public ::testing::Test, protected korvane::testing::SearchTestModel {
  protected:
    void load(std::vector<HistoryItem> runs) {
        model_.runSearch();
        store_.succeed({1, std::move(runs)});
        store_.searchCount = 0;
    }
    std::unique_ptr<HistoryPane> shownPane() {
        auto pane = std::make_unique<HistoryPane>(model_, defaults_, clock_);
        pane->resize(900, 500);
        korvane::testing::showActive(*pane);
        return pane;
    }
    static std::vector<std::string> shownTexts(const QAbstractItemModel& model,
                                               const QModelIndex& parent = {}) {
        std::vector<std::string> texts;
        for (int row = 0; row < model.rowCount(parent); ++row) {
            texts.push_back(model.index(row, 0, parent).data().toString().toStdString());
        }
        return texts;
    }
};

}  // namespace

TEST_F(HistoryListTest, FlatRowsFollowTheChangeReports) {
    load({run("A", "make"), run("B", "ls"), run("C", "pwd")});
    HistoryListModel list(model_, "/home/me");
    QPersistentModelIndex b = list.index(1, 0);
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    EXPECT_EQ(shownTexts(list), (std::vector<std::string>{"make", "ls", "pwd"}));
    EXPECT_EQ(list.kind(b), Kind::run);
    EXPECT_TRUE(list.flags(b).testFlag(Qt::ItemIsSelectable));
    EXPECT_TRUE(list.flags(b).testFlag(Qt::ItemIsDragEnabled));

    model_.loadNewer();
    store_.succeed({2, {run("D", "whoami", 1)}});
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.front().at(1).toInt(), 0);
    EXPECT_EQ(inserted.front().at(2).toInt(), 0);
    EXPECT_EQ(b.row(), 2);

    model_.pruneDeleted({"A", "C"});
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(shownTexts(list), (std::vector<std::string>{"whoami", "ls"}));
    EXPECT_EQ(b.row(), 1);
    EXPECT_EQ(resets.count(), 0);

    model_.runSearch();
    store_.succeed({3, {run("E", "top")}});
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(shownTexts(list), (std::vector<std::string>{"top"}));
}

TEST_F(HistoryListTest, MeasuredHeightsStayWithTheirRows) {
    load({run("A", "make"), run("B", "ls"), run("C", "pwd")});
    HistoryListModel list(model_, "/home/me");
    const auto heightOf = [&list](const std::string& id, int width = 500) {
        return list.measuredHeight(list.indexOf(id), width);
    };
    list.setMeasuredHeight(list.indexOf("A"), 500, 40);
    list.setMeasuredHeight(list.indexOf("C"), 500, 60);
    EXPECT_EQ(heightOf("A"), 40);
    EXPECT_EQ(heightOf("B"), 0);
    EXPECT_EQ(heightOf("A", 600), 0);  // measured at another width

    model_.loadNewer();
    store_.succeed({2, {run("D", "whoami", 1)}});
    model_.pruneDeleted({"B"});
    EXPECT_EQ(heightOf("D"), 0);
    EXPECT_EQ(heightOf("A"), 40);
    EXPECT_EQ(heightOf("C"), 60);

    list.setCompact(true);
    list.setCompact(false);
    EXPECT_EQ(heightOf("A"), 0);  // another mode, other heights
    list.setMeasuredHeight(list.indexOf("A"), 500, 40);
    list.forgetMeasuredHeights();
    EXPECT_EQ(heightOf("A"), 0);
    list.setMeasuredHeight(list.indexOf("A"), 500, 40);
    model_.runSearch();
    store_.succeed({3, {run("A", "make")}});
    EXPECT_EQ(heightOf("A"), 0);  // a new first page
}

TEST_F(HistoryListTest, CompactRowsAreDaySectionsThatFollowTheChanges) {
    // Today 22:12, 21:13; yesterday; then a page with more of yesterday and an older day.
    load({run("A", "make", 80), run("B", "ls", 3600), run("C", "pwd", 86400)});
    HistoryListModel list(model_, "/home/me");
    list.setCompact(true);
    ASSERT_EQ(list.rowCount(), 2);
    const QModelIndex today = list.index(0, 0);
    EXPECT_EQ(list.kind(today), Kind::day);
    EXPECT_EQ(today.data().toString(), "Today");
    EXPECT_FALSE(list.flags(today).testFlag(Qt::ItemIsSelectable));
    EXPECT_EQ(list.index(1, 0).data().toString(), "Yesterday");
    EXPECT_EQ(shownTexts(list, today), (std::vector<std::string>{"make", "ls"}));
    EXPECT_EQ(list.indexOf("C").parent().row(), 1);
    QPersistentModelIndex c = list.indexOf("C");
    // A selection across two days is a range in each.
    const QItemSelection selected = list.selection({"A", "B", "C", "Z"});
    ASSERT_EQ(selected.size(), 2);
    EXPECT_EQ(selected.at(0).height(), 2);
    EXPECT_EQ(selected.at(1).topLeft(), list.indexOf("C"));

    // A page: yesterday grows, a new day follows, as row inserts.
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy layouts(&list, &QAbstractItemModel::layoutChanged);
    store_.searchCount = 0;
    // A full first page is needed for more: load one page of exactly pageSize.
    std::vector<HistoryItem> full = {run("A", "make", 80), run("B", "ls", 3600),
                                     run("C", "pwd", 86400)};
    for (int index = 0; index < SearchViewModel::pageSize - 3; ++index) {
        full.push_back(run("F" + std::to_string(index), "f", 86400 + 10 + index));
    }
    model_.runSearch();
    store_.succeed({4, full});
    ASSERT_TRUE(model_.hasMore());
    ASSERT_EQ(list.rowCount(), 3) << "two days and Load More…";
    c = list.indexOf("C");
    inserted.clear();
    model_.loadMore();
    store_.succeed({4, {run("G", "git", 86400 + 500), run("H", "htop", 3 * 86400)}});
    EXPECT_EQ(layouts.count(), 0);
    ASSERT_EQ(inserted.count(), 2);
    EXPECT_EQ(inserted.at(0).at(0).value<QModelIndex>().row(), 1) << "inside yesterday";
    EXPECT_FALSE(inserted.at(1).at(0).value<QModelIndex>().isValid()) << "a new day";
    EXPECT_EQ(list.rowCount(), 3) << "the last page was not full";
    EXPECT_EQ(c.data().toString(), "pwd");

    // Removing the only run of a day between two others moves rows by layout change; the
    // persistent index of a run stays on it.
    model_.pruneDeleted({"G"});
    model_.pruneDeleted({"A", "B"});
    EXPECT_GE(layouts.count(), 1);
    EXPECT_EQ(c.data().toString(), "pwd");
    EXPECT_EQ(list.index(0, 0).data().toString(), "Yesterday");
    EXPECT_EQ(list.kind(c.parent()), Kind::day);
}

TEST_F(HistoryListTest, FooterRowsAndMimeData) {
    load(page(100));
    HistoryListModel list(model_, "/home/me");
    ASSERT_EQ(list.rowCount(), 101);
    const QModelIndex more = list.index(100, 0);
    EXPECT_EQ(list.kind(more), Kind::loadMore);
    EXPECT_EQ(more.data().toString(), "Load More…");
    EXPECT_FALSE(list.flags(more).testFlag(Qt::ItemIsSelectable));
    EXPECT_TRUE(list.canFetchMore({}));
    list.fetchMore({});
    EXPECT_EQ(store_.searchCount, 1);
    store_.fail();
    ASSERT_EQ(list.rowCount(), 102);
    EXPECT_EQ(list.kind(list.index(100, 0)), Kind::loadMoreError);
    EXPECT_EQ(list.index(100, 0).data().toString(), "Failed to load more history. Try again.");
    EXPECT_FALSE(list.flags(list.index(100, 0)).testFlag(Qt::ItemIsSelectable));
    EXPECT_EQ(list.kind(list.index(101, 0)), Kind::loadMore);
    list.fetchMore({});
    store_.succeed({1, page(99, 100)});
    EXPECT_EQ(list.rowCount(), 199) << "no footer after a short page";
    EXPECT_FALSE(list.canFetchMore({}));

    // Several rows in any order: their commands in list order.
    std::unique_ptr<QMimeData> data(
        list.mimeData({list.index(2, 0), list.index(0, 0), list.index(1, 0)}));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), "cmd 0\ncmd 1\ncmd 2");
    EXPECT_EQ(HistoryCopy::commands(*data), (std::vector<QString>{"cmd 0", "cmd 1", "cmd 2"}));
}

TEST_F(HistoryListTest, DoubleClickCopiesAndShowsTheBadge) {
    const QString start =
        QString::fromStdString(std::string(HighlightedStringPart::highlightStart()));
    const QString end = QString::fromStdString(std::string(HighlightedStringPart::highlightEnd()));
    load({run("A", "make"), run("B", ""), run("C", (start + "git" + end + " log").toStdString()),
          run("D", ""), run("E", "")});
    auto pane = shownPane();
    QTreeView* list = pane->list();
    const auto rowCenter = [&](int row) {
        return list->visualRect(list->model()->index(row, 0)).center();
    };
    QApplication::clipboard()->setText("before");

    // All empty: nothing copied, no badge.
    model_.setSelectedItemIDs({"B", "D", "E"});
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCenter(3));
    model_.setSelectedItemIDs({"B", "D", "E"});
    pane->copyCommands(model_.selectedItemIDs());
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    EXPECT_FALSE(pane->copiedBadge()->isVisible());

    // Three selected, one empty: the other two, newest first, without the markers.
    model_.setSelectedItemIDs({"A", "B", "C"});
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCenter(2));
    model_.setSelectedItemIDs({"C", "B", "A"});
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowCenter(2));
    EXPECT_EQ(model_.selectedItemIDs(), (std::set<std::string>{"A", "B", "C"}));
    EXPECT_EQ(QApplication::clipboard()->text(), "make\ngit log");
    EXPECT_TRUE(pane->copiedBadge()->isVisible());

    // A second copy 1 s later does not extend the badge.
    clock_.advance(std::chrono::milliseconds(1000));
    pane->copyCommands({"A"});
    EXPECT_EQ(QApplication::clipboard()->text(), "make");
    clock_.advance(std::chrono::milliseconds(499));
    EXPECT_TRUE(pane->copiedBadge()->isVisible());
    clock_.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(pane->copiedBadge()->isVisible());
}

TEST_F(HistoryListTest, EditCopyAndDragCarryEveryCommand) {
    load({run("A", "make"), run("B", ""), run("C", "git log")});
    auto pane = shownPane();
    model_.setSelectedItemIDs({"C", "A", "B"});
    pane->list()->setFocus();
    QTest::keyClick(pane->list(), Qt::Key_C, Qt::ControlModifier);
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->text(), "make\n\ngit log");
    EXPECT_EQ(QJsonDocument::fromJson(copied->data(HistoryCopy::commandsMimeType)).array(),
              (QJsonArray{"make", "", "git log"}));
    EXPECT_FALSE(pane->copiedBadge()->isVisible());

    // A drag of two selected rows takes the view's selected indexes.
    model_.setSelectedItemIDs({"C", "A"});
    const auto selected = pane->list()->selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 2);
    std::unique_ptr<QMimeData> dragged(pane->list()->model()->mimeData(selected));
    EXPECT_EQ(pane->list()->model()->supportedDragActions(), Qt::CopyAction);
    EXPECT_TRUE(pane->list()->dragEnabled());
    EXPECT_EQ(dragged->text(), "make\ngit log");
    EXPECT_EQ(HistoryCopy::commands(*dragged), (std::vector<QString>{"make", "git log"}));
}

TEST_F(HistoryListTest, PagingFromTheFooter) {
    load(page(100));
    auto pane = shownPane();
    QTreeView* list = pane->list();
    ASSERT_EQ(list->model()->rowCount(), 101);
    EXPECT_EQ(list->model()->index(100, 0).data().toString(), "Load More…");
    EXPECT_EQ(store_.searchCount, 0) << "the footer is not in view yet";

    // Scrolling to the end loads exactly one page.
    list->scrollToBottom();
    QApplication::processEvents();
    QTest::qWait(20);
    EXPECT_EQ(store_.searchCount, 1);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_EQ(store_.searchCount, 1);

    // A failed page: the error row above "Load More…"; a click retries.
    store_.fail();
    QApplication::processEvents();
    ASSERT_EQ(list->model()->rowCount(), 102);
    EXPECT_EQ(list->model()->index(100, 0).data().toString(),
              "Failed to load more history. Try again.");
    QTest::qWait(20);
    EXPECT_TRUE(store_.searches.empty()) << "no retry until a click or a new appearance";
    store_.searches.clear();
    store_.searchCount = 0;
    list->scrollToBottom();
    const QRect footer = list->visualRect(list->model()->index(101, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, footer.center());
    EXPECT_EQ(store_.searchCount, 1);
    EXPECT_TRUE(model_.selectedItemIDs().empty()) << "footer rows cannot be selected";
    store_.succeed({1, page(100, 100)});
    EXPECT_EQ(list->model()->rowCount(), 201);

    // Return on the footer loads too.
    store_.searchCount = 0;
    list->setFocus();
    list->setCurrentIndex(list->model()->index(200, 0));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_GE(store_.searchCount, 1);
}

TEST_F(HistoryListTest, NoFooterAfter99Rows) {
    load(page(99));
    auto pane = shownPane();
    EXPECT_EQ(pane->list()->model()->rowCount(), 99);
    pane->list()->scrollToBottom();
    QApplication::processEvents();
    EXPECT_EQ(store_.searchCount, 0);
}

TEST_F(HistoryListTest, OverlayTable) {
    auto pane = shownPane();
    EXPECT_TRUE(pane->listOverlay()->isVisible());
    EXPECT_TRUE(pane->overlayProgress()->isVisible()) << "loading";

    const struct {
        const char* name;
        std::function<void()> setUp;
        QString title;
    } cases[] = {
        {"only grouping", [&] { model_.setGroupDuplicateCommands(true); }, "No History"},
        {"a filter", [&] { model_.setHideFailedCommands(true); }, "No Results"},
        {"a search text", [&] { model_.setSearch("<b>git</b>"); }, "No Results for “<b>git</b>”"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        test.setUp();
        model_.runSearch();
        store_.succeed({1, {}});
        EXPECT_TRUE(pane->listOverlay()->isVisible());
        EXPECT_FALSE(pane->overlayProgress()->isVisible());
        EXPECT_EQ(pane->overlayTitle()->text(), test.title);
        EXPECT_EQ(pane->overlayTitle()->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(pane->overlayDescription()->text(), "Check the spelling or try a new search.");
    model_.runSearch();
    store_.succeed({1, {run("A", "make")}});
    EXPECT_FALSE(pane->listOverlay()->isVisible());
}

TEST_F(HistoryListTest, RowsShowMarkupLiterallyAndAtMostTenLines) {
    std::string eleven;
    for (int line = 1; line <= 11; ++line) {
        eleven += "echo " + std::to_string(line) + (line < 11 ? "\n" : "");
    }
    load({run("A", "echo '<img src=x>' <b>bold</b>"), run("B", eleven), run("C", "ls")});
    auto pane = shownPane();
    auto* list = pane->historyList();
    const QModelIndex markup = list->model()->index(0, 0);
    EXPECT_EQ(markup.data().toString(), "echo '<img src=x>' <b>bold</b>");
    HistoryRowDelegate* delegate = list->rowDelegate();
    const QString tooltip = delegate->tooltip(markup, HistoryRowDelegate::Part::command);
    EXPECT_EQ(tooltip, "echo '<img src=x>' <b>bold</b>\n\nWorking directory: /src");
    EXPECT_EQ(HistoryRowDelegate::tooltipMarkup(tooltip),
              "<p style='white-space:pre-wrap'>echo '&lt;img src=x&gt;' &lt;b&gt;bold&lt;/b&gt;"
              "\n\nWorking directory: /src</p>");
    // The parts of a row each carry their own tooltip.
    const QRect rect = list->visualRect(markup);
    EXPECT_EQ(delegate->partAt(markup, QPoint(12, rect.height() / 2)),
              HistoryRowDelegate::Part::time);
    EXPECT_EQ(delegate->tooltip(markup, HistoryRowDelegate::Part::time), "1 minute ago");
    EXPECT_EQ(delegate->partAt(markup, QPoint(rect.width() - 10, 8)),
              HistoryRowDelegate::Part::exitCode);

    const QModelIndex tall = list->model()->index(1, 0);
    EXPECT_EQ(delegate->commandLineCount(tall), 10);
    EXPECT_EQ(delegate->commandLineCount(list->model()->index(2, 0)), 1);
    EXPECT_EQ(delegate->tooltip(tall, HistoryRowDelegate::Part::command),
              QString::fromStdString(eleven) + "\n\nWorking directory: /src");
    // Ten lines of command make the row several times as tall as a one-line row.
    EXPECT_EQ(list->visualRect(markup).height(),
              list->visualRect(list->model()->index(2, 0)).height());
    EXPECT_GT(list->visualRect(tall).height(), 3 * list->visualRect(markup).height());
}

// A row cut at its ten lines ends the last one in "…", in place of whole characters; a command
// that fits its lines has none.
TEST_F(HistoryListTest, ARowCutAtItsLinesEndsInAnEllipsis) {
    const auto repeatedFamily = [](int count) {
        return QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466")
            .repeated(count)
            .toStdString();
    };
    const auto lines = [](int count) {
        std::string text;
        for (int line = 1; line <= count; ++line) {
            text += "echo " + std::to_string(line) + (line < count ? "\n" : "");
        }
        return text;
    };
    struct Case {
        const char* id;
        std::string command;
        bool cut;
    };
    const std::vector<Case> cases = {
        {"A", lines(10), false},  {"B", lines(11), true},
        {"C", lines(5000), true}, {"D", "echo " + std::string(1'000'000, 'x'), true},
        {"E", "make", false},     {"F", "echo " + repeatedFamily(20'000), true}};
    std::vector<HistoryItem> runs;
    for (const Case& each : cases) {
        runs.push_back(run(each.id, each.command, 60 + static_cast<int64_t>(runs.size())));
    }
    load(runs);
    auto pane = shownPane();
    auto* list = pane->historyList();
    HistoryRowDelegate* delegate = list->rowDelegate();
    for (int row = 0; row < static_cast<int>(cases.size()); ++row) {
        SCOPED_TRACE(cases[static_cast<size_t>(row)].id);
        const QModelIndex index = list->model()->index(row, 0);
        const QString shown = delegate->shownCommand(index);
        EXPECT_EQ(shown.endsWith(QChar(0x2026)), cases[static_cast<size_t>(row)].cut)
            << shown.right(20).toStdString();
        EXPECT_LE(delegate->commandLineCount(index), HistoryRowPresentation::maximumCommandLines);
        if (cases[static_cast<size_t>(row)].cut) {
            EXPECT_EQ(delegate->commandLineCount(index),
                      HistoryRowPresentation::maximumCommandLines);
            // "…" takes the room of whole characters: never of half a family.
            const QString command = QString::fromStdString(cases[static_cast<size_t>(row)].command);
            const QString kept = shown.chopped(1);
            if (command.startsWith(kept)) {
                EXPECT_TRUE(
                    korvane::testing::graphemeStarts(command)[static_cast<size_t>(kept.size())])
                    << "cut at " << kept.size();
            }
        }
    }
}

// A command's tool tip wraps within the screen's width however long its words, and is no taller
// than the screen however many its lines: it starts at the command's first line and ends in "…"
// where it is cut.
TEST_F(HistoryListTest, ACommandTooltipWrapsWithinTheScreenWhateverItsWords) {
    const auto repeated = [](const QString& piece, int count) {
        return piece.repeated(count).toStdString();
    };
    std::string fiveThousandLines;
    for (int line = 1; line <= 5000; ++line) {
        fiveThousandLines += "echo " + std::to_string(line) + (line < 5000 ? "\n" : "");
    }
    struct Case {
        const char* id;
        std::string command;
    };
    const std::vector<Case> cases = {
        {"A", std::string(4000, 'x')},
        {"B", std::string(1'000'000, 'y')},
        // Combining marks and emoji with a skin tone stay whole where they may break.
        {"C", repeated(QStringLiteral("e\u0301"), 1500)},
        {"D", repeated(QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"), 1000)},
        {"E", repeated(QString::fromUtf8("\xE6\xBC\xA2"), 3000)},
        {"F", repeated(QString::fromUtf8("\xD7\xA9"), 3000)},
        {"G", fiveThousandLines},
    };
    std::vector<HistoryItem> runs;
    for (const Case& each : cases) {
        runs.push_back(run(each.id, each.command, 60 + static_cast<int64_t>(runs.size())));
    }
    load(runs);
    auto pane = shownPane();
    auto* list = pane->historyList();
    HistoryRowDelegate* delegate = list->rowDelegate();
    for (int row = 0; row < static_cast<int>(cases.size()); ++row) {
        SCOPED_TRACE(cases[static_cast<size_t>(row)].id);
        const QModelIndex index = list->model()->index(row, 0);
        const QRect rect = list->visualRect(index);
        std::optional<QPoint> over;
        for (int x = 0; x < rect.width() && !over; x += 4) {
            if (delegate->partAt(index, QPoint(x, rect.height() / 2)) ==
                HistoryRowDelegate::Part::command) {
                over = rect.topLeft() + QPoint(x, rect.height() / 2);
            }
        }
        ASSERT_TRUE(over);
        QHelpEvent help(QEvent::ToolTip, *over, list->viewport()->mapToGlobal(*over));
        QApplication::sendEvent(list->viewport(), &help);
        QLabel* tip = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->inherits("QTipLabel") && widget->isVisible()) {
                tip = qobject_cast<QLabel*>(widget);
            }
        }
        ASSERT_NE(tip, nullptr);
        const QRect screen = tip->screen()->geometry();
        EXPECT_GE(tip->geometry().left(), screen.left()) << tip->width();
        EXPECT_LE(tip->geometry().right(), screen.right()) << tip->width();
        EXPECT_GE(tip->geometry().top(), screen.top()) << tip->height();
        EXPECT_LE(tip->height(), screen.height());
        // The characters from the first, in their order, and nothing else; "…" where cut.
        const QString shown = korvane::testing::shownToolTip(tip->text());
        const QString whole = delegate->tooltip(index, HistoryRowDelegate::Part::command);
        if (shown != whole) {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.right(20).toStdString();
            EXPECT_TRUE(whole.startsWith(shown.chopped(1)));
            EXPECT_GT(shown.size(), 100);
        }
        QToolTip::hideText();
    }
}

TEST_F(HistoryListTest, RowTextsStayInTheirColumns) {
    load({run("A", "make all"), run("B", "make test")});
    auto pane = shownPane();
    auto* list = pane->historyList();
    HistoryRowDelegate* delegate = list->rowDelegate();
    // Drawn both ways: the selected row's texts are laid out anew for the selection colour.
    list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::Select);
    const QImage image = list->viewport()->grab().toImage();
    for (int row = 0; row < 2; ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        const QRect rect = list->visualRect(index);
        // The gap between the time column and the command, found through the parts.
        int timeEnd = -1;
        int commandStart = -1;
        for (int x = 0; x < rect.width() && commandStart < 0; ++x) {
            const auto part = delegate->partAt(index, QPoint(x, 8));
            if (part == HistoryRowDelegate::Part::time) {
                timeEnd = x;
            } else if (part == HistoryRowDelegate::Part::command) {
                commandStart = x;
            }
        }
        ASSERT_GT(timeEnd, 0);
        ASSERT_GT(commandStart, timeEnd + 2);
        // The row's background runs unchanged from left to right on each of its lines (the
        // style may shade it from top to bottom); the padding left of the time holds none.
        const auto inked = [&](int left, int right) {
            int count = 0;
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                const QRgb background = image.pixel(rect.left() + 3, y);
                for (int x = left; x <= right; ++x) {
                    count += image.pixel(rect.left() + x, y) != background ? 1 : 0;
                }
            }
            return count;
        };
        SCOPED_TRACE(row);
        // Nothing in the gap; the date and time end at the column's right edge, and the exit
        // code and duration at the row's.
        EXPECT_EQ(inked(timeEnd + 1, commandStart - 1), 0);
        EXPECT_GT(inked(timeEnd - 8, timeEnd), 0);
        EXPECT_GT(inked(rect.width() - 20, rect.width() - 8), 0);
    }
}

namespace {

// The pixels of `rect` in `image` that are drawn in the matches' red (light palette), however
// thinly antialiased against a light background.
int redPixels(const QImage& image, const QRect& rect) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor color = image.pixelColor(x, y);
            count += color.red() > 150 && color.green() < 110 && color.blue() < 120 &&
                             std::abs(color.green() - color.blue()) < 40
                         ? 1
                         : 0;
        }
    }
    return count;
}

// A run without user and host (whose colours are not the matches'), succeeded.
HistoryItem plainRun(const std::string& id, const std::string& command,
                     const std::string& directory) {
    return HistoryItem(id, 7, command, Date(std::chrono::seconds(now - 60)), directory, "S1", "",
                       "", 0, directory, 1, "zsh");
}

std::string matched(const std::string& text) {
    return std::string(HighlightedStringPart::highlightStart()) + text +
           std::string(HighlightedStringPart::highlightEnd());
}

}  // namespace

TEST_F(HistoryListTest, RowsShowTheMatchesOfTheSearchInForce) {
    load({plainRun("A", "git " + matched("status"), "/srv"),
          plainRun("B", "ls", "/etc/" + matched("nginx"))});
    auto pane = shownPane();
    auto* list = pane->historyList();
    const auto drawnRed = [&] {
        QApplication::processEvents();
        const QImage image = list->viewport()->grab().toImage();
        std::vector<int> red;
        for (int row = 0; row < 2; ++row) {
            const QRect rect = list->visualRect(list->model()->index(row, 0));
            // Left of the trailing column of exit code and duration.
            red.push_back(redPixels(image, rect.adjusted(0, 0, -120, 0)));
        }
        return red;
    };
    const auto first = drawnRed();
    EXPECT_GT(first[0], 0) << "the command's match";
    EXPECT_GT(first[1], 0) << "the directory's match";

    // The same runs in another search: only its matches, then none without a search.
    model_.runSearch();
    store_.succeed(
        {2,
         {plainRun("A", matched("git") + " status", "/srv"), plainRun("B", "ls", "/etc/nginx")}});
    const auto second = drawnRed();
    EXPECT_GT(second[0], 0);
    EXPECT_EQ(second[1], 0) << "the previous search's directory match stays red";
    model_.runSearch();
    store_.succeed({3, {plainRun("A", "git status", "/srv"), plainRun("B", "ls", "/etc/nginx")}});
    EXPECT_EQ(drawnRed(), (std::vector<int>{0, 0}));
}

TEST_F(HistoryListTest, ANewSearchStartsAtTheTopAndPagesKeepThePosition) {
    load(page(100));
    auto pane = shownPane();
    QTreeView* list = pane->list();
    QApplication::processEvents();
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
    const int scrolled = list->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);

    // A page appended at the end leaves the rows in view where they are.
    model_.loadMore();
    store_.succeed({2, page(100, 100)});
    QApplication::processEvents();
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);

    model_.runSearch();
    store_.succeed({3, page(100, 300)});
    QApplication::processEvents();
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    EXPECT_EQ(list->indexAt(QPoint(10, 10)).row(), 0);
}

TEST_F(HistoryListTest, RowsFitLongNamesWithinTheirColumns) {
    const std::string directory =
        "/home/deploy/src/company/monorepo/services/payment-gateway/"
        "internal";
    load({HistoryItem("L", 7, "make deploy", Date(std::chrono::seconds(now - 60)), directory, "S1",
                      "deploy-automation", "ip-172-31-25-107.eu-central-1.compute.internal",
                      std::nullopt, directory, std::nullopt, "zsh"),
          HistoryItem("Q", 7, "ls", Date(std::chrono::seconds(now - 90)), "/srv", "S1", "me",
                      "host", 0, "/srv", 0, "zsh")});
    defaults_.setValue("search.inspector", true);
    auto pane = shownPane();
    auto* list = pane->historyList();
    HistoryRowDelegate* delegate = list->rowDelegate();
    QApplication::processEvents();
    const QImage image = list->viewport()->grab().toImage();

    // Without exit code and duration, nothing is drawn right of the command's column.
    const QModelIndex longRow = list->model()->index(0, 0);
    const QRect rect = list->visualRect(longRow);
    int inked = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        // The style may shade the row from top to bottom, never from left to right.
        const QRgb background = image.pixel(rect.left() + 3, y);
        // Left of the current row's focus frame.
        for (int x = rect.right() - 17; x <= rect.right() - 2; ++x) {
            inked += image.pixel(x, y) != background ? 1 : 0;
        }
    }
    EXPECT_EQ(inked, 0) << "user@host drawn over the trailing column";
    const QString shownDirectory = delegate->shownDirectory(longRow);
    EXPECT_TRUE(shownDirectory.endsWith("internal")) << shownDirectory.toStdString();
    EXPECT_TRUE(shownDirectory.contains(QChar(0x2026)));

    // "0" and "0s" take the room they need, not that of "999h 59m 59s".
    const QModelIndex shortRow = list->model()->index(1, 0);
    const QRect shortRect = list->visualRect(shortRow);
    int trailingLeft = shortRect.width();
    for (int x = shortRect.width() - 1; x >= 0; --x) {
        if (delegate->partAt(shortRow, QPoint(x, 8)) == HistoryRowDelegate::Part::exitCode) {
            trailingLeft = x;
        }
    }
    EXPECT_GE(trailingLeft, shortRect.width() - 8 - 40);
}

// A right-to-left folder keeps its place in the path: each Hebrew folder is drawn as a run of
// its own, in written order, not with the two swapped into one right-to-left run. (A stored
// isolate would itself be written visibly now, so the path's own drawing is checked.)
TEST_F(HistoryListTest, RightToLeftFoldersKeepTheirPlaceInTheDirectoryLine) {
    const QString path = QStringLiteral("/srv/ש/עולמות");
    load({HistoryItem("plain", 7, "ls", Date(std::chrono::seconds(now - 60)), path.toStdString(),
                      "S1", "me", "host", 0, path.toStdString(), 1, "zsh")});
    auto pane = shownPane();
    auto* list = pane->historyList();
    list->setCurrentIndex({});
    QApplication::processEvents();
    // Each folder is a right-to-left run of its own, the first one left of the second.
    std::optional<qreal> single;
    std::optional<qreal> word;
    for (const auto& run : korvane::testing::DrawnText::of(*list->viewport())) {
        if (run.text.contains(QStringLiteral("ש")) && !run.text.contains(QStringLiteral("ע"))) {
            single = run.at.x();
        }
        if (run.text.contains(QStringLiteral("עולמות")) &&
            !run.text.contains(QStringLiteral("ש"))) {
            word = run.at.x();
        }
    }
    ASSERT_TRUE(single && word) << "the two folders drawn apart";
    EXPECT_LT(*single, *word);
}

TEST_F(HistoryListTest, TheNarrowestPaneKeepsCommandsReadable) {
    load({run("A", "kubectl --context production get pods --namespace payments -o wide")});
    defaults_.setValue("search.inspector", true);
    auto pane = shownPane();
    ASSERT_TRUE(pane->inspector()->isVisible());
    pane->resize(1, 500);
    QApplication::processEvents();
    auto* list = pane->historyList();
    EXPECT_GE(list->width(), HistoryPane::listMinimumWidth);
    EXPECT_GE(pane->inspector()->width(), HistoryPane::inspectorMinimumWidth);
    EXPECT_LE(list->rowDelegate()->commandLineCount(list->model()->index(0, 0)), 3);
}

// A row's command takes the room its own exit code and duration leave: a run of a day or more
// reserves no more than a run of seconds beside its own texts.
TEST_F(HistoryListTest, EachRowReservesOnlyItsOwnExitCodeAndDuration) {
    const auto timed = [](const std::string& id, int64_t elapsed, int64_t exitCode) {
        return HistoryItem(id, 7, "tar -czf backup.tgz /srv/data", Date(std::chrono::seconds(now)),
                           "/src", "S1", "me", "host", exitCode, "/src", elapsed, "zsh");
    };
    load({timed("S", 5, 0), timed("D", 90'000, 0), timed("L", 3'600'000, 130),
          timed("M", 59 * 60 + 59, 2)});
    auto pane = shownPane();
    auto* list = pane->historyList();
    HistoryRowDelegate* delegate = list->rowDelegate();
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        const QModelIndex index = list->model()->index(row, 0);
        const QRect rect = list->visualRect(index);
        int commandRight = -1;
        int trailingLeft = rect.width();
        for (int x = 0; x < rect.width(); ++x) {
            for (const int y : {8, 8 + QFontMetrics(list->font()).height()}) {
                const auto part = delegate->partAt(index, QPoint(x, y));
                if (part == HistoryRowDelegate::Part::command) {
                    commandRight = x;
                } else if (part == HistoryRowDelegate::Part::exitCode ||
                           part == HistoryRowDelegate::Part::duration) {
                    trailingLeft = std::min(trailingLeft, x);
                }
            }
        }
        ASSERT_GT(commandRight, 0);
        ASSERT_LT(trailingLeft, rect.width());
        // The column gap between them, and no more.
        EXPECT_LE(trailingLeft - commandRight, 12);
    }
}

// At the narrowest width a command that the layout puts on one line takes one line of the row:
// its characters are counted at their fractional advance.
TEST_F(HistoryListTest, RowHeightsFollowTheCommandAsItIsLaidOut) {
    std::vector<HistoryItem> runs;
    for (int length = 12; length <= 60; ++length) {
        runs.push_back(
            run("N" + std::to_string(length), std::string(static_cast<size_t>(length), 'g')));
    }
    load(runs);
    auto pane = shownPane();
    auto* list = pane->historyList();
    HistoryRowDelegate* delegate = list->rowDelegate();
    // Every width from narrow to wide, each character's fraction adding up differently.
    for (int width = 560; width <= 660; width += 5) {
        pane->resize(width, 500);
        QApplication::processEvents();
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            const int lines = delegate->commandLineCount(index);
            // What the command's layout needs at the room the row gives it.
            const QRect rect = list->visualRect(index);
            int left = rect.width();
            int right = -1;
            for (int x = 0; x < rect.width(); ++x) {
                if (delegate->partAt(index, QPoint(x, 8)) == HistoryRowDelegate::Part::command) {
                    left = std::min(left, x);
                    right = x;
                }
            }
            ASSERT_GE(right, left);
            QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            font.setPointSizeF(list->font().pointSizeF());
            font.setWeight(QFont::Medium);
            QTextLayout layout(QString(static_cast<qsizetype>(12 + row), 'g'), font);
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            int needed = 0;
            while (layout.createLine().isValid()) {
                layout.lineAt(needed).setLineWidth(right - left + 1);
                ++needed;
            }
            layout.endLayout();
            EXPECT_EQ(lines, needed) << "width " << width << ", " << 12 + row << " characters";
        }
    }
}

// Commands of wide, right-to-left and emoji characters take the lines their layout makes, the
// layout that draws them: a CJK command shows every line, a Hebrew or Arabic one reserves no
// empty line, at every width.
TEST_F(HistoryListTest, RowsOfEveryScriptTakeTheLinesOfTheirLayout) {
    const std::vector<std::pair<std::string, QString>> commands = {
        {"cjk", QString::fromUtf8("echo ") + QString(128, QChar(0x6F22)) +
                    QString::fromUtf8(" 日本語のテキスト 中文字符 한국어")},
        {"hebrew",
         QString::fromUtf8("git commit -m \"שלום עולם, זהו ניסיון של שורה ארוכה "
                           "מאוד בעברית שממשיכה ועוד ממשיכה, ועוד שורה ארוכה מאוד בעברית שממשיכה "
                           "ועוד ממשיכה\"")},
        {"arabic",
         QString::fromUtf8("echo \"مرحبا بالعالم هذا سطر طويل جدا باللغة العربية "
                           "يستمر ويستمر إلى النهاية، وسطر طويل آخر باللغة العربية يستمر ويستمر\" "
                           "> ملف.txt")},
        {"emoji", QString::fromUtf8("echo ") +
                      QString::fromUtf8("🚀✨🎉👩‍💻🇫🇷").repeated(14) +
                      QString::fromUtf8(" done")},
    };
    std::vector<HistoryItem> runs{run("a-two", "echo one\necho two", 10)};
    for (size_t index = 0; index < commands.size(); ++index) {
        runs.push_back(run(commands[index].first, commands[index].second.toStdString(),
                           20 + static_cast<int64_t>(index)));
    }
    load(runs);
    auto pane = shownPane();
    auto* list = pane->historyList();
    HistoryRowDelegate* delegate = list->rowDelegate();
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(list->font().pointSizeF());
    font.setWeight(QFont::Medium);
    const int lineSpacing = QFontMetrics(font).lineSpacing();
    for (const int width : {520, 640, 780}) {
        SCOPED_TRACE(width);
        pane->resize(width, 700);
        QApplication::processEvents();
        const QModelIndex two = list->model()->index(0, 0);
        ASSERT_EQ(delegate->commandLineCount(two), 2);
        const int twoLines = list->visualRect(two).height();
        for (int row = 1; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            const QString& command = commands[static_cast<size_t>(row - 1)].second;
            SCOPED_TRACE(commands[static_cast<size_t>(row - 1)].first);
            // The room the row gives its command.
            const QRect rect = list->visualRect(index);
            int left = rect.width();
            int right = -1;
            for (int x = 0; x < rect.width(); ++x) {
                if (delegate->partAt(index, QPoint(x, 8)) == HistoryRowDelegate::Part::command) {
                    left = std::min(left, x);
                    right = x;
                }
            }
            ASSERT_GE(right, left);
            QTextLayout layout(LeftToRightText::isolated(command), font);
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            int needed = 0;
            while (layout.createLine().isValid()) {
                layout.lineAt(needed).setLineWidth(right - left + 1);
                ++needed;
            }
            layout.endLayout();
            ASSERT_GE(needed, 2) << "a command of several lines";
            ASSERT_LE(needed, HistoryRowPresentation::maximumCommandLines);
            EXPECT_EQ(delegate->commandLineCount(index), needed) << "every line drawn";
            EXPECT_EQ(rect.height(), twoLines + (needed - 2) * lineSpacing)
                << "the height of its lines, none empty";
        }
    }
}

// Direction controls cannot reorder what the list shows: "invoice\u202Efdp.exe" reads with the
// control written visibly in the row, its tooltips and the heading of a search without
// results, while a copy of the run gives its exact text.
TEST_F(HistoryListTest, DirectionControlsShowVisiblyAndCopyExactly) {
    const QString command =
        QString::fromUtf8("ls invoice\u202Efdp.exe \u2066a\u2069\u200E\u200F\u061C");
    const QString directory = QString::fromUtf8("/srv/\u202Bbox");
    HistoryItem item("A", 7, command.toStdString(), Date(std::chrono::seconds(now - 60)),
                     directory.toStdString(), "S1", "me", "host", 0, directory.toStdString(), 1,
                     "zsh");
    load({item});
    auto pane = shownPane();
    auto* list = pane->historyList();
    const QModelIndex index = list->model()->index(0, 0);
    const HistoryRowPresentation& row =
        static_cast<const HistoryListModel*>(list->model())->presentation(index);
    const QString shownCommand =
        "ls invoice<U+202E>fdp.exe <U+2066>a<U+2069><U+200E><U+200F><U+061C>";
    EXPECT_EQ(HistoryRowPresentation::text(row.command), shownCommand);
    EXPECT_EQ(HistoryRowPresentation::text(row.directory), "/srv/<U+202B>box");
    HistoryRowDelegate* delegate = list->rowDelegate();
    EXPECT_EQ(delegate->tooltip(index, HistoryRowDelegate::Part::command),
              shownCommand + "\n\nWorking directory: /srv/<U+202B>box");
    // Drawn as shown: every glyph run of the row holds no direction control.
    for (const auto& drawn : korvane::testing::DrawnText::of(*list->viewport())) {
        for (const QChar character : drawn.text) {
            EXPECT_FALSE(isDirectionControl(character.unicode())) << drawn.text.toStdString();
        }
    }
    model_.setSelectedItemIDs({"A"});
    pane->copyCommands(model_.selectedItemIDs());
    EXPECT_EQ(QApplication::clipboard()->text(), command);

    model_.setSearch(QString::fromUtf8("\u202Eevil"));
    model_.runSearch();
    store_.succeed({1, {}});
    EXPECT_EQ(pane->overlayTitle()->text(), "No Results for “<U+202E>evil”");
}
