/*
 * Checks that insights card views, given content again and again as a dashboard load fills in,
 * rebuild only when their own part of the snapshot changes. Each test shows an InsightsSnapshot
 * through contentWith, shows it again after adding data only other cards read, and then changes
 * the card's own data. Identity is tracked two ways. Raw pointers show whether the same objects
 * came back, and QPointer shows whether old objects were destroyed. Deferred deletes are flushed
 * after each step so that dropped objects are gone before they are checked. The calendar test
 * watches a scroll position and the heatmap test counts paint events.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <memory>

#include "DashboardTestSupport.h"
#include "Korvane/insights/views/CalendarCardView.h"
#include "Korvane/insights/views/ExitCodesCardView.h"
#include "Korvane/insights/views/HeatmapCardView.h"
#include "Korvane/insights/views/MachinesCardView.h"
#include "Korvane/insights/views/NewToolsCardView.h"
#include "Korvane/insights/views/TimeByProgramCardView.h"

// A load hands every card built so far the content again as each other card arrives. A card
// whose own data did not change keeps what it made of it: its widgets, its chart, its paint
// and the place it was scrolled to.

using namespace korvane;
using namespace korvane::testing;

namespace {

// Another card's data, which none of the cards below show.
void anotherCardArrives(InsightsSnapshot& snapshot) {
    // Only this field changes, so the next showContent differs from the last one only in data the
    // card ignores; a second call assigns the same value again.
    snapshot.corrections = std::vector<Correction>{{"gti push", "git push", 3}};
}

void deleteLeftovers() {
    // Objects released with deleteLater are destroyed only when DeferredDelete events run;
    // flushing here makes QPointers to dropped parts null before they are checked, and keeps dying
    // widgets out of findChildren results.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Builds one-day buckets from 2026-01-01 whose counts grow by one per day, so activityOf(365) and
// activityOf(366) differ in their days as well as in length. days must be at least 1, since
// lastDay reads buckets.back().
InsightsActivity activityOf(int days) {
    const Date first = *utcCalendar().dateFromComponents(2026, 1, 1);
    InsightsActivity activity = InsightsActivity::empty(CalendarComponent::day);
    for (int index = 0; index < days; ++index) {
        const Date start = *utcCalendar().dateByAdding(CalendarComponent::day, index, first);
        const Date end = *utcCalendar().dateByAdding(CalendarComponent::day, 1, start);
        activity.buckets.push_back({start, end, 10 + index, 2, 1, 0});
        activity.days.push_back({start, 13 + index});
    }
    activity.firstDay = first;
    activity.lastDay = activity.buckets.back().start;
    activity.activeDays = days;
    // Gives the heatmap one nonzero cell so there is something to paint.
    activity.heatmap[30].count = 4;
    return activity;
}

// One card type under test: how to build it, how to write its part of the snapshot, and how to
// collect the child objects whose identity shows whether it was rebuilt.
struct PartsCase {
    const char* name;
    std::function<std::unique_ptr<InsightsCardView>()> make;
    // Sets the card's own data; with `changed`, different data.
    std::function<void(InsightsSnapshot&, bool changed)> fill;
    std::function<QList<QObject*>(InsightsCardView&)> parts;
};

// Unchecked downcast; each case uses it only on the view type that its own make creates.
template <typename View>
View& as(InsightsCardView& view) {
    return static_cast<View&>(view);
}

std::vector<PartsCase> partsCases() {
    return {
        {"exit codes", [] { return std::make_unique<ExitCodesCardView>(); },
         [](InsightsSnapshot& snapshot, bool changed) {
             // Only the second count depends on changed, so the unchanged and changed fills differ
             // in that one value.
             snapshot.exitCodes = std::vector<ExitCodeCount>{{0, 40}, {1, changed ? 9 : 5}};
         },
         [](InsightsCardView& view) {
             QList<QObject*> parts;
             for (auto* row : as<ExitCodesCardView>(view).legendRows()) {
                 parts << row;
             }
             return parts;
         }},
        {"machines", [] { return std::make_unique<MachinesCardView>(); },
         [](InsightsSnapshot& snapshot, bool changed) {
             snapshot.hosts = std::vector<NamedCount>{{"laptop", 4}, {"server", changed ? 9 : 2}};
             snapshot.shells = std::vector<NamedCount>{{"zsh", 5}, {"bash", 1}};
         },
         [](InsightsCardView& view) {
             QList<QObject*> parts;
             // Machine blocks are found by object name, so a block needs that name to be counted.
             for (auto* block : view.findChildren<QWidget*>("machinesBlock")) {
                 parts << block;
             }
             return parts;
         }},
        {"new tools", [] { return std::make_unique<NewToolsCardView>(InsightsActions{}); },
         [](InsightsSnapshot& snapshot, bool changed) {
             const Date first = dateFromSecondsSince1970(1'741'176'000);
             // Only rg's count depends on changed; the date is the same in both fills.
             snapshot.newTools =
                 std::vector<NewTool>{{"rg", first, changed ? 30 : 12}, {"fd", first, 3}};
         },
         [](InsightsCardView& view) {
             QList<QObject*> parts;
             for (auto* chip : as<NewToolsCardView>(view).chips()) {
                 parts << chip;
             }
             return parts;
         }},
        {"time by program", [] { return std::make_unique<TimeByProgramCardView>(); },
         [](InsightsSnapshot& snapshot, bool changed) {
             snapshot.timeByProgram =
                 std::vector<ProgramTime>{{"make", changed ? 7200.0 : 5400.0, 3}, {"cargo", 90, 2}};
         },
         [](InsightsCardView& view) {
             QList<QObject*> parts;
             // The chart's series stand for this card's parts, so the test also shows that the
             // chart keeps its series.
             for (auto* series : as<TimeByProgramCardView>(view).chart().chart()->series()) {
                 parts << series;
             }
             return parts;
         }},
    };
}

}  // namespace

TEST(CardArrivals, ACardKeepsItsPartsUntilItsOwnDataChanges) {
    for (const auto& test : partsCases()) {
        SCOPED_TRACE(test.name);
        const auto view = test.make();
        view->resize(500, 400);
        view->show();
        // The view is shown and exposed before any content arrives, so the first build happens in
        // a visible window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        InsightsSnapshot snapshot;
        test.fill(snapshot, false);
        view->showContent(contentWith(snapshot));
        deleteLeftovers();
        const QList<QObject*> first = test.parts(*view);
        ASSERT_FALSE(first.isEmpty());
        // A raw pointer alone cannot tell a kept object from a new one at a reused address; each
        // QPointer turns null when its object is destroyed.
        std::vector<QPointer<QObject>> watched(first.begin(), first.end());

        anotherCardArrives(snapshot);
        view->showContent(contentWith(snapshot));
        deleteLeftovers();
        // The same objects in the same order: the card neither rebuilt nor reordered its parts.
        EXPECT_EQ(test.parts(*view), first);
        for (const auto& part : watched) {
            EXPECT_FALSE(part.isNull());
        }

        test.fill(snapshot, true);
        view->showContent(contentWith(snapshot));
        deleteLeftovers();
        // New parts exist and every old one was destroyed, so a change to the card's own data does
        // rebuild it.
        EXPECT_FALSE(test.parts(*view).isEmpty());
        for (const auto& part : watched) {
            EXPECT_TRUE(part.isNull());
        }
    }
}

TEST(CardArrivals, TheCalendarStaysWhereTheUserScrolledIt) {
    CalendarCardView view(utcCalendar());
    InsightsSnapshot snapshot;
    snapshot.activity = activityOf(365);
    view.resize(400, 260);
    view.show();
    view.showContent(contentWith(snapshot));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QApplication::processEvents();
    // A year of days at 400 pixels wide overflows the area, which gives the bar a range in which a
    // reset could be seen.
    ASSERT_TRUE(view.isScrolled());
    // scrollArea() returns a const reference; the cast lets the test move the bar as a user would.
    QScrollBar* bar = const_cast<QScrollBar*>(view.scrollArea().horizontalScrollBar());
    ASSERT_GT(bar->maximum(), 0);
    // Scrolls to the oldest weeks, away from the newest-weeks position at which the calendar
    // opens.
    bar->setValue(0);

    anotherCardArrives(snapshot);
    view.showContent(contentWith(snapshot));
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);

    // New days open it at the newest weeks again.
    snapshot.activity = activityOf(366);
    view.showContent(contentWith(snapshot));
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
}

namespace {

class PaintCounter final : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Counts every paint event without consuming it; returning false lets the watched widget
        // paint as usual.
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

}  // namespace

TEST(CardArrivals, TheHeatmapIsNotPaintedAgainForTheSameHours) {
    HeatmapCardView view(utcCalendar(), *utcCalendar().dateFromComponents(2026, 1, 5));
    InsightsSnapshot snapshot;
    snapshot.activity = activityOf(3);
    view.resize(500, 300);
    view.show();
    view.showContent(contentWith(snapshot));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QApplication::processEvents();
    PaintCounter counter;
    // Installed after the first content has been shown and events processed, so only paints caused
    // by later calls are counted.
    view.chart().installEventFilter(&counter);

    anotherCardArrives(snapshot);
    view.showContent(contentWith(snapshot));
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);

    // Changes one heatmap cell, the card's own data, so a repaint is now expected.
    snapshot.activity->heatmap[31].count = 9;
    view.showContent(contentWith(snapshot));
    QApplication::processEvents();
    EXPECT_GT(counter.paints, 0);
}
