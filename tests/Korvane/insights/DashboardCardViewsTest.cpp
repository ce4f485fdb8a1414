/*
 * Drives the dashboard's card views as real, shown Qt widgets fed with snapshots built here, and
 * checks what they paint, label and lay out. Each test fills an InsightsSnapshot and wraps it with
 * contentWith as loaded last-90-days content. It hands that content to a single view or an
 * InsightsDashboard, then turns the event loop so that layout and deferred work finish before the
 * checks. Mouse moves and Leave events sent to the charts test hover state, and resizes test how
 * cards, tiles and the calendar's scrolling follow the width. The dashboard tests also follow
 * widgets across setContent calls to check that cards already shown keep their place and size.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBarSet>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <map>

#include "DashboardTestSupport.h"
#include "Korvane/insights/views/ActivityCardView.h"
#include "Korvane/insights/views/CalendarCardView.h"
#include "Korvane/insights/views/CommandContextMenu.h"
#include "Korvane/insights/views/DashboardCards.h"
#include "Korvane/insights/views/HeatmapCardView.h"
#include "Korvane/insights/views/InsightPanel.h"
#include "Korvane/insights/views/InsightsDashboard.h"
#include "Korvane/insights/views/SummaryTilesView.h"
#include "Korvane/insights/views/TopProgramsCardView.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

// Builds a UTC calendar date; the optional from dateFromComponents is dereferenced unchecked, so
// callers must pass a valid date.
Date day(int year, int month, int dayOfMonth) {
    return *utcCalendar().dateFromComponents(year, month, dayOfMonth);
}

// Makes day-by-day activity for `days` days from 1 January 2026: bucket i runs from day i to day
// i+1 with 10+i commands, and its day entry counts 13+i, so dailyActivity(3) gives buckets on 1, 2
// and 3 January and a lastDay of 3 January. `days` must be at least 1, because lastDay is read
// from buckets.back().
InsightsActivity dailyActivity(int days) {
    InsightsActivity activity = InsightsActivity::empty(CalendarComponent::day);
    for (int index = 0; index < days; ++index) {
        const Date start =
            *utcCalendar().dateByAdding(CalendarComponent::day, index, day(2026, 1, 1));
        const Date end = *utcCalendar().dateByAdding(CalendarComponent::day, 1, start);
        activity.buckets.push_back({start, end, 10 + index, 2, 1, 0});
        activity.days.push_back({start, 13 + index});
    }
    activity.firstDay = day(2026, 1, 1);
    // lastDay is the start of the final bucket, not its end, so the range includes that day.
    activity.lastDay = activity.buckets.back().start;
    activity.activeDays = days;
    // Sets one heatmap cell and leaves the rest at zero, so that cell is the peak the heatmap card
    // names when nothing is hovered.
    activity.heatmap[30].count = 4;
    return activity;
}

}  // namespace

TEST(ActivityCardView, HoverDimsTheOtherBarsAndLeavingRemovesTheTooltip) {
    ActivityCardView view;
    InsightsSnapshot snapshot;
    snapshot.activity = dailyActivity(10);
    // The view is shown and its window awaited before the checks, because plot geometry and mouse
    // mapping need a laid-out chart.
    view.resize(700, 300);
    view.show();
    view.showContent(contentWith(snapshot));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // One more turn lets pending layout reach the chart, so plotArea has a real width.
    QApplication::processEvents();
    ActivityChart& chart = view.chart();
    const QRectF plot = chart.chart()->plotArea();
    ASSERT_GT(plot.width(), 0);
    // Ten bars share the plot width, a tenth each; a point at 25% of the width falls between 20%
    // and 30%, which is bar index 2.
    const QPoint third =
        chart.mapFromScene(QPointF(plot.left() + plot.width() * 0.25, plot.center().y()));
    // The move goes to the viewport, where a graphics view receives its mouse events.
    QTest::mouseMove(chart.viewport(), third);
    ASSERT_EQ(view.model().selectedBucket(), std::optional<size_t>(2));
    EXPECT_TRUE(chart.tooltip().isVisible());
    // The tooltip must be placed wholly inside the chart, not cut off at its edge.
    EXPECT_TRUE(chart.rect().contains(chart.tooltip().geometry()));
    // Hover dims every bar set to about 45% opacity and marks only bar 2 as selected, drawn at
    // full opacity, so the hovered bar stands out.
    for (QBarSet* set : chart.series()->barSets()) {
        EXPECT_NEAR(set->color().alphaF(), 0.45, 0.01);
        EXPECT_EQ(set->selectedBars(), QList<int>{2});
        EXPECT_NEAR(set->selectedColor().alphaF(), 1, 0.01);
    }
    // A Leave event sent straight to the chart stands for the pointer leaving; it must clear the
    // selection, hide the tooltip and restore full opacity.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&chart, &leave);
    EXPECT_FALSE(view.model().selectedBucket());
    EXPECT_FALSE(chart.tooltip().isVisible());
    for (QBarSet* set : chart.series()->barSets()) {
        EXPECT_NEAR(set->color().alphaF(), 1, 0.01);
    }
    EXPECT_EQ(chart.accessibleName(), "Activity");
}

TEST(HeatmapCardView, HoverNamesTheCellAndLeavingNamesThePeak) {
    HeatmapCardView view(utcCalendar(), day(2026, 1, 5));
    InsightsSnapshot snapshot;
    snapshot.activity = dailyActivity(3);
    view.resize(600, 280);
    view.show();
    view.showContent(contentWith(snapshot));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Before any hover, the subtitle names the peak cell set by dailyActivity.
    EXPECT_EQ(view.card().subtitleLabel().text(), "Most active: Monday, 6\u2009–\u20097\u202fAM");
    // toPixel takes cell coordinates; adding 0.5 to each aims at the middle of column 12, row 6,
    // which the expected text names Sunday noon with a count of 0.
    const QPointF sundayNoon = view.model().mapping().toPixel(12.5, 6.5);
    QTest::mouseMove(&view.chart(), sundayNoon.toPoint());
    EXPECT_EQ(view.card().subtitleLabel().text(), "Sunday, 12\u2009–\u20091\u202fPM: 0");
    // The accessible description follows the hovered cell too, so assistive tools get the same
    // text as the subtitle.
    EXPECT_EQ(view.chart().accessibleDescription(), "Sunday, 12\u2009–\u20091\u202fPM: 0");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view.chart(), &leave);
    // Leaving brings the subtitle back to the peak.
    EXPECT_EQ(view.card().subtitleLabel().text(), "Most active: Monday, 6\u2009–\u20097\u202fAM");
}

TEST(CalendarCardView, ANarrowCardScrollsToTheNewestWeeks) {
    CalendarCardView view(utcCalendar());
    InsightsSnapshot snapshot;
    // A year of days needs far more week columns than 400 pixels hold, so the calendar must
    // scroll.
    snapshot.activity = dailyActivity(365);
    view.resize(400, 260);
    view.show();
    view.showContent(contentWith(snapshot));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QApplication::processEvents();
    EXPECT_TRUE(view.isScrolled());
    const QScrollBar* bar = view.scrollArea().horizontalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    // The scroll bar sits at its maximum, so the newest weeks, at the right end, are in view.
    EXPECT_EQ(bar->value(), bar->maximum());

    // At 1100 pixels the whole year fits, so the scroll is dropped and the chart takes the model's
    // full width less the weekday label column, which sits outside the scroll area.
    view.resize(1100, 260);
    QApplication::processEvents();
    EXPECT_FALSE(view.isScrolled());
    EXPECT_EQ(view.chart().width(), view.model().maximumWidth() - CalendarCardModel::labelWidth);
}

TEST(CalendarCardView, TheWeekdayNamesStayBesideTheScrollingSquares) {
    CalendarCardView view(utcCalendar());
    InsightsSnapshot snapshot;
    snapshot.activity = dailyActivity(365);
    view.resize(400, 260);
    view.show();
    view.showContent(contentWith(snapshot));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QApplication::processEvents();
    ASSERT_TRUE(view.isScrolled());
    const QWidget& weekdays = view.weekdays();
    const QScrollArea& scroll = view.scrollArea();
    ASSERT_TRUE(weekdays.isVisible());
    // Both rectangles are mapped into the view's coordinates so that the names' column and the
    // squares' viewport can be compared directly.
    const QRect names(weekdays.mapTo(&view, QPoint()), weekdays.size());
    const QRect squares(scroll.viewport()->mapTo(&view, QPoint()), scroll.viewport()->size());
    // The names end at or before the viewport's left edge and share its top, so they sit beside
    // the squares rather than inside the scrolled content.
    EXPECT_LE(names.right(), squares.left());
    EXPECT_EQ(names.top(), squares.top());
    // The names are painted, in the row colour's ink, wherever the squares are scrolled.
    const auto inked = [&] {
        // grab renders the widget off screen; const_cast is needed because weekdays() returns a
        // const reference and grab is not a const member.
        const QImage picture = const_cast<QWidget&>(weekdays).grab().toImage();
        const QColor background = weekdays.palette().color(QPalette::Window);
        int pixels = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                // Each pixel that differs from the window colour counts as ink; the bool adds 0 or
                // 1.
                pixels += picture.pixelColor(x, y) != background;
            }
        }
        return pixels;
    };
    const int atNewest = inked();
    // More than 20 inked pixels shows that text was drawn, not just background.
    EXPECT_GT(atNewest, 20);
    // Scrolling to the oldest weeks must move neither the names nor their painting: the same
    // position and the same ink count.
    const_cast<QScrollBar*>(scroll.horizontalScrollBar())->setValue(0);
    QApplication::processEvents();
    EXPECT_EQ(QRect(weekdays.mapTo(&view, QPoint()), weekdays.size()), names);
    EXPECT_EQ(inked(), atNewest);
}

TEST(CalendarCardView, EveryMonthNameIsDrawnWholeInTheScrolledView) {
    CalendarCardView view(utcCalendar());
    InsightsSnapshot snapshot;
    snapshot.activity = dailyActivity(365);
    view.resize(400, 260);
    view.show();
    view.showContent(contentWith(snapshot));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QApplication::processEvents();
    ASSERT_TRUE(view.isScrolled());
    QScrollBar* bar = const_cast<QScrollBar*>(view.scrollArea().horizontalScrollBar());
    // Three positions are tried: the newest end, a middle position and the oldest end.
    for (const int value : {bar->maximum(), bar->maximum() / 2 + 7, 0}) {
        bar->setValue(value);
        QApplication::processEvents();
        // visibleRegion is the part of the chart the viewport shows, in chart coordinates, so the
        // month boxes can be compared with it directly.
        const QRect visible = view.chart().visibleRegion().boundingRect();
        const auto boxes = view.chart().monthLabelBoxes();
        ASSERT_FALSE(boxes.empty()) << value;
        for (const auto& [name, box] : boxes) {
            // Only boxes at least partly in view are checked: each must start inside the visible
            // region, so no label is cut at the left edge.
            if (box.right() > visible.left() && box.left() < visible.right()) {
                EXPECT_GE(box.left(), visible.left()) << name.toStdString() << " at " << value;
            }
        }
        // Boxes come in left-to-right order and no two overlap, at every scroll position.
        for (size_t index = 1; index < boxes.size(); ++index) {
            EXPECT_LT(boxes[index - 1].second.right(), boxes[index].second.left());
        }
    }
}

TEST(CalendarCardView, AMonthStartingInTheLastWeekIsNamedInsideTheChart) {
    CalendarCardView view(utcCalendar());
    InsightsSnapshot snapshot;
    snapshot.activity = dailyActivity(60);  // to Sunday 1 March, a week column of its own
    view.resize(900, 260);
    view.show();
    view.showContent(contentWith(snapshot));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QApplication::processEvents();
    const auto boxes = view.chart().monthLabelBoxes();
    ASSERT_FALSE(boxes.empty());
    // The last label is March, although its month has only one day in the data: day index 59 is 1
    // March, after 31 days of January and 28 of February.
    EXPECT_EQ(boxes.back().first, "Mar");
    for (const auto& [name, box] : boxes) {
        // Each label must end within the chart's width, so the March name in the last column is
        // not pushed past the right edge.
        EXPECT_LE(box.right(), view.chart().width()) << name.toStdString();
    }
    for (size_t index = 1; index < boxes.size(); ++index) {
        EXPECT_LT(boxes[index - 1].second.right(), boxes[index].second.left());
    }
}

TEST(TopProgramsCardView, ALongNameIsElidedAndCopiedWhole) {
    QString copied;
    // Only the third action, which copies text, is given; it stores what it receives so the test
    // can check the copied name.
    const InsightsActions actions{{}, {}, [&](const QString& text) { copied = text; }};
    TopProgramsCardView view(actions, utcCalendar());
    InsightsSnapshot snapshot;
    ProgramTrends trends;
    trends.unit = CalendarComponent::day;
    trends.buckets = {day(2026, 1, 1), day(2026, 1, 2)};
    // An 80-character name plus "-end" is too wide for the name column, which forces elision.
    const std::string longName(80, 'x');
    trends.programs = {{longName + "-end", 5, {2, 3}}, {"ls", 3, {1, 2}}};
    snapshot.programs = trends;
    view.resize(700, 300);
    view.show();
    view.showContent(contentWith(snapshot));
    ASSERT_EQ(view.nameLabels().size(), 2u);
    const QLabel& name = *view.nameLabels()[0];
    // The label shows an ellipsis yet keeps the "-end" tail, so elision removes text before the
    // end, and the shown text fits nameWidth.
    EXPECT_TRUE(name.text().contains(QChar(0x2026)));
    EXPECT_TRUE(name.text().endsWith("-end"));
    EXPECT_LE(name.fontMetrics().horizontalAdvance(name.text()), TopProgramsCardView::nameWidth);
    // The context menu is built from the label's accessible name. Its second action copies, and
    // the copied text is the full name, so the accessible name keeps the unelided name.
    const auto menu = makeCommandMenu(name.accessibleName(), actions);
    menu->actions()[1]->trigger();
    EXPECT_EQ(copied, QString::fromStdString(longName + "-end"));
    EXPECT_EQ(view.card().subtitleLabel().text(), "Most-used programs and their use per day");
    // The labels' parent grid carries the card's title and subtitle as its accessible name and
    // description.
    const QWidget* grid = name.parentWidget();
    EXPECT_EQ(grid->accessibleName(), "Top Programs");
    EXPECT_EQ(grid->accessibleDescription(), "Most-used programs and their use per day");
}

TEST(SummaryTilesView, ANarrowTileTakesTheShortDetail) {
    SummaryTilesView view;
    InsightsSnapshot snapshot;
    InsightsSummary summary;
    summary.commands = 10;
    // Six-digit counts make the combined detail long enough to overflow a narrow tile.
    summary.failed = 123456;
    summary.interrupted = 654321;
    snapshot.summary = summary;
    view.setWide(false);
    view.resize(900, 300);
    view.show();
    view.showContent(contentWith(snapshot));
    QApplication::processEvents();
    // The detail text is picked by width: at 900 pixels both counts fit, and at 300 only the
    // failed count is kept.
    EXPECT_EQ(view.detailLabel(1).text(), "Failed: 123,456 · Interrupted: 654,321");
    view.resize(300, 300);
    QApplication::processEvents();
    EXPECT_EQ(view.detailLabel(1).text(), "Failed: 123,456");
    // The fourth tile, whose figure this summary does not set, shows a dash.
    EXPECT_EQ(view.valueLabel(3).text(), "–");
}

// The sidebar writes its counts in Qt's locale (LC_NUMERIC); ICU's default locale (the
// messages' one) may group otherwise, and the tiles must not follow it.
TEST(SummaryTilesView, CountsAreWrittenAsTheSidebarWritesThem) {
    // The current default locale is saved and restored at the end; only EXPECT checks run in
    // between, so the restore always runs and later tests see the locale they started with.
    const QLocale previous;
    // German groups thousands with a dot, so 1228 is written "1.228", and the tiles must match
    // that.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    SummaryTilesView view;
    InsightsSnapshot snapshot;
    InsightsSummary summary;
    summary.commands = 1228;
    summary.failed = 1228;
    snapshot.summary = summary;
    view.resize(900, 300);
    view.show();
    view.showContent(contentWith(snapshot));
    QApplication::processEvents();
    // The sidebar's form is taken from the Qt default locale, the one just set.
    const QString sidebar = QLocale().toString(static_cast<qlonglong>(1228));
    EXPECT_EQ(sidebar, "1.228");
    EXPECT_EQ(view.valueLabel(0).text().toStdString(), sidebar.toStdString());
    EXPECT_TRUE(view.detailLabel(1).text().contains(sidebar))
        << view.detailLabel(1).text().toStdString();
    QLocale::setDefault(previous);
}

TEST(InsightsDashboardView, TheTilesFollowTheCardsWhenOneResizeWidensAcross760) {
    // As maximizing does: one step from one card column to two.
    const InsightsCardFactory factory = dashboardCardFactory(Clock::system());
    InsightsDashboard dashboard(factory, {});
    // With the vertical scroll bar off, no scroll bar takes width from the viewport, so the column
    // counts depend only on the dashboard's size.
    dashboard.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    InsightsSnapshot snapshot;
    InsightsSummary summary;
    summary.commands = 1228;
    snapshot.summary = summary;
    dashboard.setContent(contentWith(snapshot));
    // At 700 pixels the dashboard has one card column and the tiles have two.
    dashboard.resize(700, 700);
    dashboard.show();
    QApplication::processEvents();
    const auto* tiles = dashboard.widget()->findChild<SummaryTilesView*>();
    ASSERT_NE(tiles, nullptr);
    ASSERT_EQ(dashboard.columns(), 1);
    EXPECT_EQ(tiles->columns(), 2);
    // One resize straight to 1300 crosses 760 in a single step; the tiles must follow the cards to
    // two columns and lay out as five tiles.
    dashboard.resize(1300, 700);
    QApplication::processEvents();
    ASSERT_EQ(dashboard.columns(), 2);
    EXPECT_EQ(tiles->columns(), 5);
    // Every tile in the first row of the grid, side by side.
    const auto panels = tiles->findChildren<InsightPanel*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(panels.size(), 5);
    for (const auto* panel : panels) {
        EXPECT_EQ(panel->y(), panels.front()->y());
    }
}

TEST(InsightsDashboardView, ACardThatLeavesIsHiddenAtOnce) {
    const InsightsCardFactory factory = dashboardCardFactory(Clock::system());
    InsightsDashboard dashboard(factory, {});
    dashboard.resize(1000, 700);
    // Content without a snapshot still lists its cards, so the last-90-days calendar view is
    // built.
    dashboard.setContent(InsightsDashboardContent(InsightsPeriod::last90Days, std::nullopt, false));
    dashboard.show();
    QApplication::processEvents();
    ASSERT_NE(dashboard.cardView(InsightsDashboardCard::calendar), nullptr);
    // The raw pointer stays usable after the switch because the view is deleted later, not at
    // once.
    QWidget* calendar = dashboard.cardView(InsightsDashboardCard::calendar);
    // The last 30 days have no calendar; its view waits for deletion but shows nothing.
    dashboard.setContent(InsightsDashboardContent(InsightsPeriod::last30Days, std::nullopt, false));
    EXPECT_EQ(dashboard.cardView(InsightsDashboardCard::calendar), nullptr);
    EXPECT_FALSE(calendar->isVisible());
    // Every visible card view differs from the old calendar, which confirms it was hidden at once
    // rather than left on screen until its deletion.
    for (const auto* view : dashboard.findChildren<InsightsCardView*>()) {
        if (view->isVisible()) {
            EXPECT_NE(view, calendar);
        }
    }
}

TEST(InsightsDashboardView, TheCalendarIsFollowedByTheSameGapAsEveryOtherCard) {
    const InsightsCardFactory factory = dashboardCardFactory(Clock::system());
    InsightsDashboard dashboard(factory, {});
    InsightsSnapshot snapshot;
    snapshot.activity = dailyActivity(90);
    dashboard.resize(1200, 1800);
    dashboard.show();
    dashboard.setContent(contentWith(snapshot));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dashboard));
    // Twenty turns of the event loop let deferred card building, and the layouts that follow it,
    // settle before positions are read.
    for (int turn = 0; turn < 20; ++turn) {
        QApplication::processEvents();
    }
    // Gives the top of a card's view in the dashboard widget's coordinates, or -1 when the card
    // has no view.
    const auto top = [&](InsightsDashboardCard card) {
        const QWidget* view = dashboard.cardView(card);
        return view ? view->mapTo(dashboard.widget(), QPoint()).y() : -1;
    };
    const QWidget* activity = dashboard.cardView(InsightsDashboardCard::activity);
    const QWidget* calendar = dashboard.cardView(InsightsDashboardCard::calendar);
    ASSERT_NE(activity, nullptr);
    ASSERT_NE(calendar, nullptr);
    // Activity, calendar and heatmap are stacked in that order here; the gap from each bottom to
    // the next top is 16 pixels, the calendar's included.
    EXPECT_EQ(top(InsightsDashboardCard::calendar) -
                  (top(InsightsDashboardCard::activity) + activity->height()),
              16);
    EXPECT_EQ(top(InsightsDashboardCard::heatmap) -
                  (top(InsightsDashboardCard::calendar) + calendar->height()),
              16);
}

// A card that arrives late (machines) adds to the last rows; the rows above keep their
// widgets, so that the cards in them are neither taken out nor laid out and painted again.
TEST(InsightsDashboardView, ALateCardLeavesTheRowsAboveInPlace) {
    const InsightsCardFactory factory = dashboardCardFactory(Clock::system());
    InsightsDashboard dashboard(factory, {});
    dashboard.resize(1000, 700);
    dashboard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dashboard));
    InsightsSnapshot snapshot;
    snapshot.activity = dailyActivity(90);
    dashboard.setContent(contentWith(snapshot));
    QApplication::processEvents();
    const auto before = dashboard.rows();
    // QPointer records each card's row widget and reads null if that widget is deleted, which
    // would show that a row was rebuilt.
    std::map<InsightsDashboardCard, QPointer<QWidget>> rowOf;
    for (const auto& row : before) {
        for (const auto card : row) {
            ASSERT_NE(dashboard.cardView(card), nullptr);
            rowOf[card] = dashboard.cardView(card)->parentWidget();
        }
    }

    // Adding hosts brings the machines card into content that lacked it.
    snapshot.hosts = std::vector<NamedCount>{{"laptop", 3}, {"server", 1}};
    dashboard.setContent(contentWith(snapshot));
    // Runs the pending deferred deletions now, so any row widget the update dropped is gone and
    // its QPointer null before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto after = dashboard.rows();
    ASSERT_NE(dashboard.cardView(InsightsDashboardCard::machines), nullptr);
    // The row count is unchanged: machines joins the last row beside directories rather than
    // opening a new one.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.back(),
              (std::vector{InsightsDashboardCard::directories, InsightsDashboardCard::machines}));
    // Every row but the last must hold the same cards in the same widgets, still visible.
    for (size_t index = 0; index + 1 < after.size(); ++index) {
        ASSERT_EQ(after[index], before[index]);
        for (const auto card : after[index]) {
            EXPECT_FALSE(rowOf[card].isNull()) << static_cast<int>(card);
            EXPECT_EQ(dashboard.cardView(card)->parentWidget(), rowOf[card].data());
            EXPECT_TRUE(dashboard.cardView(card)->isVisible());
        }
    }
    // After a turn of layout, directories and machines share one row widget, with directories on
    // the left.
    QApplication::processEvents();
    const QWidget* directories = dashboard.cardView(InsightsDashboardCard::directories);
    const QWidget* machines = dashboard.cardView(InsightsDashboardCard::machines);
    EXPECT_EQ(directories->parentWidget(), machines->parentWidget());
    EXPECT_LT(directories->geometry().right(), machines->geometry().left());
    EXPECT_TRUE(machines->isVisible());
}

// Cards arriving one after another below the activity, as a load brings them, never squeeze
// it: a chart laid out again at another height pays for it in its next paint.
TEST(InsightsDashboardView, CardsArrivingBelowNeverSqueezeTheCardsAbove) {
    const InsightsCardFactory factory = dashboardCardFactory(Clock::system());
    InsightsDashboard dashboard(factory, {});
    dashboard.resize(1000, 700);
    dashboard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dashboard));
    InsightsSnapshot snapshot;
    snapshot.activity = dailyActivity(90);
    // showPeriod's second argument is the scroll position, here the top.
    dashboard.showPeriod(contentWith(snapshot), 0);
    QApplication::processEvents();
    QWidget* activity = dashboard.cardView(InsightsDashboardCard::activity);
    ASSERT_NE(activity, nullptr);

    // Records the height of every Resize event the activity card gets; returning false lets each
    // event through unchanged.
    struct HeightLog : QObject {
        std::vector<int> heights;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Resize) {
                heights.push_back(static_cast<QResizeEvent*>(event)->size().height());
            }
            return false;
        }
    } log;
    activity->installEventFilter(&log);
    // The height after the first layout is the reference that every later height is checked
    // against.
    const int height = activity->height();

    // Each arrival adds one list to the snapshot, so the cards come one content at a time, as a
    // load brings them.
    const std::vector<std::function<void(InsightsSnapshot&)>> arrivals = {
        [](auto& s) {
            s.exitCodes = std::vector<ExitCodeCount>{{1, 4}, {127, 2}};
        },
        [](auto& s) {
            s.mostFailed = std::vector<FailedCommand>{{"make", 4, 9}, {"ls x", 2, 2}};
        },
        [](auto& s) {
            s.slowest = std::vector<SlowCommand>{{"make", 30, 50, 9}};
        },
        [](auto& s) {
            s.timeByProgram = std::vector<ProgramTime>{{"make", 270, 9}};
        },
        [](auto& s) {
            s.topDirectories = std::vector<DirectoryUsage>{{"/srv", 9}, {"/tmp", 2}};
        },
        [](auto& s) {
            s.hosts = std::vector<NamedCount>{{"laptop", 3}, {"server", 1}};
        },
    };
    for (const auto& arrive : arrivals) {
        arrive(snapshot);
        dashboard.setContent(contentWith(snapshot));
        QApplication::processEvents();
    }
    // A short wait lets timers and posted layout run before the final height is read.
    QTest::qWait(50);
    EXPECT_EQ(activity->height(), height);
    // Any logged height below the reference means the card was shrunk in between, even if it grew
    // back afterwards.
    for (const int seen : log.heights) {
        EXPECT_GE(seen, height) << "the activity card was squeezed while cards arrived";
    }
}
