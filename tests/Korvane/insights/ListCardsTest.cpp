/*
 * Checks the three list-card models and their views. The models turn snapshot entries into row
 * texts and bar fractions. Each view takes an InsightsDashboardContent through showContent and
 * builds rows, a collapsible list, elided command labels and per-row context menus. The view tests
 * show the widget, wait until it is exposed, then inspect children found by object names such as
 * "mostFailedRow", "command" and "failed". Actions reach the test through InsightsActions
 * callbacks stored by Recorded, and pickFromMenu drives a row's context menu. Some tests flush
 * posted layout or deferred-delete events by hand to see the rows between showContent and the next
 * turn of the event loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "Korvane/insights/CorrectionsCardModel.h"
#include "Korvane/insights/MostFailedCardModel.h"
#include "Korvane/insights/SlowestCardModel.h"
#include "Korvane/insights/views/CorrectionsCardView.h"
#include "Korvane/insights/views/DirectoriesCardView.h"
#include "Korvane/insights/views/ElidedLabel.h"
#include "Korvane/insights/views/MeterBar.h"
#include "Korvane/insights/views/MostFailedCardView.h"
#include "Korvane/insights/views/SlowestCardView.h"

using namespace korvane;

namespace {

// Opens `row`'s context menu, lists its entries and triggers the one named `pick`.
QStringList pickFromMenu(QWidget& row, const QString& pick) {
    QStringList entries;
    // The timer is queued before the emit so that it fires inside the event loop the menu runs
    // while the row handles the request. If the menu does not block the emit, the returned list
    // stays empty.
    QTimer::singleShot(0, [&] {
        // Only a QMenu that is the active popup is inspected. Every entry's text is recorded,
        // including those after the triggered one.
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions()) {
                entries << action->text();
                if (action->text() == pick) {
                    action->trigger();
                }
            }
            // Closing the menu lets a blocking menu return, and with it the emit below.
            menu->close();
        }
    });
    // The request is sent as the row's signal at its centre instead of a real right click.
    emit row.customContextMenuRequested(row.rect().center());
    return entries;
}

// Keeps the last text each action received. The lambdas capture this, so a Recorded must outlive
// any view given its actions.
struct Recorded {
    QString shown;
    QString copied;
    InsightsActions actions() {
        InsightsActions result;
        result.showCommand = [this](const QString& text) { shown = text; };
        result.copy = [this](const QString& text) { copied = text; };
        return result;
    }
};

}  // namespace

TEST(MostFailedCardModel, BarsAndTexts) {
    // Each entry is a command, its failures and its runs. "make" fails 1 of 4, so its bar fraction
    // is 1/4 = 0.25 and it is 3/4 = 75% ok. "cargo" is 2/3 ok, rounded to 67%. "x" has no runs and
    // gets a fraction of 0.
    const MostFailedCardModel model(
        std::vector<FailedCommand>{{"make", 1, 4}, {"cargo", 1, 3}, {"x", 0, 0}});
    const auto rows = model.rows();
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_DOUBLE_EQ(rows[0].fraction, 0.25);
    EXPECT_EQ(rows[0].failed, "1 failed");
    EXPECT_EQ(rows[0].ok, "75% ok");
    EXPECT_EQ(rows[1].ok, "67% ok");
    EXPECT_DOUBLE_EQ(rows[2].fraction, 0.0);
    // nullopt means not loaded, while an empty vector is loaded but empty.
    EXPECT_FALSE(MostFailedCardModel(std::nullopt).isLoaded());
    EXPECT_TRUE(MostFailedCardModel(std::vector<FailedCommand>{}).isEmpty());
}

TEST(SlowestCardModel, TheSlowestFillsItsBarAndTheTextsUseDurations) {
    // Fields are average seconds, maximum seconds and runs. Bars scale each average against the
    // largest average: 90/90 = 1.0 and 45/90 = 0.5. Here 90 s reads 1m 30s and 200 s reads 3m 20s.
    const SlowestCardModel model(
        std::vector<SlowCommand>{{"build", 90, 200, 5}, {"test", 45, 50, 3}});
    const auto rows = model.rows();
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_DOUBLE_EQ(rows[0].fraction, 1.0);
    EXPECT_DOUBLE_EQ(rows[1].fraction, 0.5);
    EXPECT_EQ(rows[0].average, "avg 1m 30s");
    EXPECT_EQ(rows[0].maximum, "max 3m 20s");
    EXPECT_EQ(rows[0].runs, QString::fromUtf8("×5"));
}

TEST(CorrectionsCardModel, RowsKeepTheSnapshotsOrder) {
    // A correction pairs the mistyped command, the command that fixed it and a count, which is
    // shown as ×7.
    const CorrectionsCardModel model(std::vector<Correction>{{"gti status", "git status", 7}});
    const auto rows = model.rows();
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0].failed, "gti status");
    EXPECT_EQ(rows[0].fixed, "git status");
    EXPECT_EQ(rows[0].times, QString::fromUtf8("×7"));
}

TEST(MostFailedCardView, TwentyRowsShowEightAndLongCommandsAreShortenedInTheMiddle) {
    std::vector<FailedCommand> commands;
    for (int index = 0; index < 20; ++index) {
        // Each of the twenty commands fails 1 of 2 runs, so only the names differ.
        commands.push_back({"cmd" + std::to_string(index), 1, 2});
    }
    // The first command carries markup and 200 letters, so it must be elided and must not be
    // rendered as HTML.
    commands[0].command = "<img src=x> " + std::string(200, 'a') + " tail-end";
    InsightsSnapshot snapshot;
    snapshot.mostFailed = commands;
    Recorded recorded;
    MostFailedCardView view(recorded.actions());
    view.showContent(InsightsDashboardContent(InsightsPeriod::last90Days, snapshot, false));
    view.resize(360, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Collapsed, the list shows eight of the twenty rows. The toggle switches between all rows and
    // eight.
    EXPECT_EQ(view.list().visibleRowCount(), 8);
    EXPECT_EQ(view.list().toggleButton().text(), "Show All");
    QTest::mouseClick(&view.list().toggleButton(), Qt::LeftButton);
    EXPECT_EQ(view.list().visibleRowCount(), 20);
    QTest::mouseClick(&view.list().toggleButton(), Qt::LeftButton);
    EXPECT_EQ(view.list().visibleRowCount(), 8);

    auto* first = view.findChildren<QWidget*>("mostFailedRow").first();
    auto* command = first->findChild<ElidedLabel*>("command");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->textFormat(), Qt::PlainText);
    // Middle elision keeps both the markup at the start and the tail, with U+2026 between them.
    const QString shown = command->shownText();
    EXPECT_TRUE(shown.startsWith("<img src=x>")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("tail-end")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    // The figures are never shortened.
    auto* failed = first->findChild<QLabel*>("failed");
    // The failure count label gets at least its size hint, so all the shortening comes out of the
    // command label.
    EXPECT_GE(failed->width(), failed->sizeHint().width());
    // The row's tooltip holds the command with its markup escaped.
    EXPECT_TRUE(first->toolTip().contains("&lt;img src=x&gt;"));

    // Both entries are listed. Picking Show in History passes the full, unelided command to
    // showCommand.
    EXPECT_EQ(pickFromMenu(*first, "Show in History"),
              (QStringList{"Show in History", "Copy Command"}));
    EXPECT_EQ(recorded.shown.toStdString(), commands[0].command);
}

TEST(ElidedLabel, ATextOfSeveralLinesAsksForTheOneLineItIsDrawnOn) {
    // The label draws this text on one line, so its size hints must match the same text with each
    // newline turned into a space. text() still keeps the newlines.
    const QString lines = "git commit -F- <<'EOF'\nline 2\nEOF";
    const ElidedLabel several(lines, Qt::ElideMiddle);
    const ElidedLabel one(QString(lines).replace('\n', ' '), Qt::ElideMiddle);
    EXPECT_EQ(several.sizeHint(), one.sizeHint());
    EXPECT_EQ(several.minimumSizeHint(), one.minimumSizeHint());
    EXPECT_EQ(several.text(), lines);
}

TEST(MostFailedCardView, AMultiLineCommandIsElidedAsItIsPaintedOnOneLine) {
    // Eleven newlines and a tab make the command far wider than 420 pixels once drawn on one line.
    std::string message = "git commit -F- <<'EOF'";
    for (int line = 1; line <= 10; ++line) {
        message += "\nline " + std::to_string(line) + " of the message";
    }
    message += "\n\tEOF";
    InsightsSnapshot snapshot;
    snapshot.mostFailed = std::vector<FailedCommand>{{message, 1, 2}};
    MostFailedCardView view({});
    view.showContent(InsightsDashboardContent(InsightsPeriod::last90Days, snapshot, false));
    view.resize(420, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto* command = view.findChild<ElidedLabel*>("command");
    ASSERT_NE(command, nullptr);
    const QString shown = command->shownText();
    // The shown text has its line breaks and tab turned into spaces, so it starts and ends as the
    // one-line form does.
    EXPECT_FALSE(shown.contains('\n')) << shown.toStdString();
    EXPECT_FALSE(shown.contains('\t')) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("git commit")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(" EOF")) << shown.toStdString();
    // What is painted on one line fits the label, its end included.
    EXPECT_LE(command->fontMetrics().horizontalAdvance(shown), command->contentsRect().width());
    // Elision changes only what is drawn; text() is still the full command.
    EXPECT_EQ(command->text().toStdString(), message);
}

TEST(MostFailedCardView, NewContentReplacesTheRowsAtOnceAndNoRowIsSqueezed) {
    InsightsSnapshot snapshot;
    snapshot.mostFailed = std::vector<FailedCommand>{
        {"cd ..", 1, 2}, {"git commit -F- <<'EOF'\nline 2\nline 3\nEOF", 1, 1}, {"make", 1, 1}};
    const InsightsDashboardContent content(InsightsPeriod::last90Days, snapshot, false);
    QWidget window;
    MostFailedCardView view({}, &window);
    view.showContent(content);
    // The view gets exactly the height it asks for, so any row squeezed to fit would show in the
    // checks below.
    view.setGeometry(0, 0, 400, view.sizeHint().height());
    window.resize(view.size());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The dashboard hands a card its content again; the card's height stays, and its layout
    // runs before the event loop deletes the replaced rows.
    view.showContent(content);
    // Only layout requests are flushed, so replaced rows awaiting deletion, if any, are still
    // children. The visibility filter below skips them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QList<QWidget*> rows;
    for (QWidget* row : view.findChildren<QWidget*>("mostFailedRow")) {
        if (row->isVisibleTo(&view)) {
            rows << row;
        }
    }
    EXPECT_EQ(rows.size(), 3);
    for (QWidget* row : rows) {
        auto* command = row->findChild<ElidedLabel*>("command");
        // Each command label stays at least one text line tall, and each row matches the first
        // row's height.
        EXPECT_GE(command->height(), command->fontMetrics().height())
            << command->text().toStdString();
        EXPECT_EQ(row->height(), rows.front()->height()) << command->text().toStdString();
        auto* failed = row->findChild<QLabel*>("failed");
        auto* ok = row->findChild<QLabel*>("ok");
        EXPECT_GE(failed->height(), failed->fontMetrics().height());
        // The ok label sits wholly below the failed label.
        EXPECT_GE(ok->y(), failed->y() + failed->height());
    }
}

// A load hands every card the content again as each other card arrives: a card whose own
// rows did not change keeps them, and makes them anew once they do.
TEST(MostFailedCardView, RowsAreMadeAgainOnlyWhenTheirCommandsChange) {
    InsightsSnapshot snapshot;
    snapshot.mostFailed = std::vector<FailedCommand>{{"cd ..", 1, 2}, {"make", 1, 1}};
    MostFailedCardView view({});
    const auto rows = [&] { return view.findChildren<QWidget*>("mostFailedRow"); };
    view.showContent(InsightsDashboardContent(InsightsPeriod::last90Days, snapshot, true));
    const QList<QWidget*> first = rows();
    ASSERT_EQ(first.size(), 2);

    // Only another card's data changes, so the most-failed rows must be the very same widgets.
    snapshot.slowest = std::vector<SlowCommand>{{"sleep 9", 9, 9, 3}};
    view.showContent(InsightsDashboardContent(InsightsPeriod::last90Days, snapshot, false));
    EXPECT_EQ(rows(), first);

    snapshot.mostFailed->push_back({"ls", 1, 1});
    view.showContent(InsightsDashboardContent(InsightsPeriod::last90Days, snapshot, false));
    // Deferred deletes are flushed so the replaced rows are gone and findChildren returns only the
    // new ones.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<QWidget*> changed = rows();
    ASSERT_EQ(changed.size(), 3);
    for (QWidget* row : changed) {
        // Every row is new, including those for the two commands that did not change.
        EXPECT_FALSE(first.contains(row));
    }
}

TEST(CorrectionsCardView, OnlyTheFixHasAMenuAndItActsOnTheFix) {
    InsightsSnapshot snapshot;
    // Markup in both commands checks that the fix is passed on as its raw text.
    snapshot.corrections = std::vector<Correction>{{"gti <b>push</b>", "git <b>push</b>", 3}};
    Recorded recorded;
    CorrectionsCardView view(recorded.actions());
    view.showContent(InsightsDashboardContent(InsightsPeriod::last90Days, snapshot, false));
    view.resize(400, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto* failed = view.findChild<QWidget*>("failedLine");
    auto* fixed = view.findChild<QWidget*>("fixedLine");
    ASSERT_NE(failed, nullptr);
    ASSERT_NE(fixed, nullptr);
    // The failed command has neither a custom menu nor a tooltip.
    EXPECT_NE(failed->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_TRUE(failed->toolTip().isEmpty());
    EXPECT_EQ(fixed->findChild<ElidedLabel*>("command")->text(), "git <b>push</b>");
    pickFromMenu(*fixed, "Show in History");
    EXPECT_EQ(recorded.shown, "git <b>push</b>");
    pickFromMenu(*fixed, "Copy Command");
    EXPECT_EQ(recorded.copied, "git <b>push</b>");
    EXPECT_FALSE(view.list().toggleButton().isVisible());  // six or fewer: no button
}

TEST(SlowestCardView, EmptyAndFilled) {
    // The view is built without actions; only its state and labels are checked.
    SlowestCardView view({});
    InsightsSnapshot snapshot;
    // A list that is present but empty selects the empty state and its message.
    snapshot.slowest = std::vector<SlowCommand>{};
    view.showContent(InsightsDashboardContent(InsightsPeriod::last90Days, snapshot, false));
    EXPECT_EQ(view.card().state(), InsightCard::State::empty);
    EXPECT_EQ(view.card().emptyLabel().text(), "No timing information recorded yet.");
    snapshot.slowest = std::vector<SlowCommand>{{"sleep 90", 90, 200, 5}};
    view.showContent(InsightsDashboardContent(InsightsPeriod::last90Days, snapshot, false));
    EXPECT_EQ(view.card().state(), InsightCard::State::content);
    EXPECT_EQ(view.findChild<QLabel*>("average")->text(), "avg 1m 30s");
    EXPECT_EQ(view.findChild<QLabel*>("runs")->text(), QString::fromUtf8("×5"));
}

// The busiest row's full bar ends where every other row's track does, whatever the figures
// beside them, in every card of bars.
TEST(MostFailedCardView, EveryRowsBarEndsAtTheSamePlace) {
    InsightsSnapshot snapshot;
    // Six-digit figures beside one-digit ones make the labels next to the bars differ widely in
    // width, yet both bars must end at the same x.
    snapshot.mostFailed = std::vector<FailedCommand>{{"make", 123456, 123457}, {"ls", 1, 9}};
    snapshot.slowest =
        std::vector<SlowCommand>{{"sleep 1", 86000.0, 90000.0, 123456}, {"true", 1.0, 1.0, 3}};
    snapshot.topDirectories = std::vector<DirectoryUsage>{{"/srv/a", 123456}, {"/b", 1}};
    MostFailedCardView failed({});
    SlowestCardView slowest({});
    DirectoriesCardView directories({});
    for (InsightsCardView* view :
         std::initializer_list<InsightsCardView*>{&failed, &slowest, &directories}) {
        view->showContent(InsightsDashboardContent(InsightsPeriod::last90Days, snapshot, false));
        view->resize(420, 400);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
        // Pending events are processed so the layout has placed the bars before they are measured.
        QApplication::processEvents();
        const auto bars = view->findChildren<MeterBar*>();
        ASSERT_EQ(bars.size(), 2);
        const auto rightEdge = [&](const QWidget* bar) {
            // Maps the bar's right edge into view coordinates, so edges from different rows can be
            // compared.
            return bar->mapTo(view, QPoint(bar->width(), 0)).x();
        };
        EXPECT_EQ(rightEdge(bars[0]), rightEdge(bars[1])) << view->metaObject()->className();
    }
}
