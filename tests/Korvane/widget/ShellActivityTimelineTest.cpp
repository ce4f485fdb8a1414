/*
 * Tests a timeline that loads a shell activity entry on a worker through a given Loader, keeps the
 * newest entry and plans the next load at a reload date. A ManualClock drives its wall time and
 * its timers, so the tests move time without waiting. loaded waits on completedLoads because the
 * worker's result arrives asynchronously. The cases are a regular reload, a wall-clock jump the
 * monotonic timers miss, a burst of requests coalesced into one load, and a reload notification
 * that redraws a view from real data.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <atomic>
#include <memory>

#include "KorvaneKit/platform/ProcessNotification.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneQtSupport/Clock.h"
#include "KorvaneWidget/ShellActivityLoader.h"
#include "KorvaneWidget/ShellActivityTimeline.h"
#include "KorvaneWidget/views/ShellActivityView.h"
#include "main/GuiTestSupport.h"
#include "support/HistoryRow.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

// 2024-06-10 10:00:00 UTC.
const ManualClock::WallTime start{std::chrono::seconds(1'718'013'600)};

// Entries that say when they were loaded: the load's "now" in their date and the number of
// the load in their command count.
struct CountingLoader {
    // The loader's lambda copies this pointer, so every copy of the loader counts into the same
    // atomic, on any thread.
    std::shared_ptr<std::atomic<int>> loads = std::make_shared<std::atomic<int>>(0);

    ShellActivityTimeline::Loader loader() const {
        return [loads = loads](Date now, std::stop_token) {
            ShellActivityEntry entry = ShellActivityEntry::empty(now);
            // The first load gives 1 and the second gives 2, so the count tells which load made
            // the entry.
            entry.today.commands = ++*loads;
            return entry;
        };
    }
};

// Lets the worker's result arrive without moving the manual clock.
bool loaded(const ShellActivityTimeline& timeline, int count) {
    return eventually([&] { return timeline.completedLoads() >= count; });
}

TEST(ShellActivityTimelineTest, ReloadsAtTheReloadDate) {
    ManualClock clock(start);
    CountingLoader counting;
    ShellActivityTimeline timeline(clock, counting.loader());
    timeline.start();
    ASSERT_TRUE(loaded(timeline, 1));
    EXPECT_EQ(timeline.entry()->date, Date(start));
    // The reload date is 15 minutes after the entry's date.
    EXPECT_EQ(timeline.reloadDate(), Date(start + 15min));

    // At 14 minutes no reload is due; the short wait confirms no early load.
    clock.advance(14min);
    QTest::qWait(50);
    EXPECT_EQ(timeline.completedLoads(), 1);
    clock.advance(1min);
    ASSERT_TRUE(loaded(timeline, 2));
    EXPECT_EQ(timeline.entry()->date, Date(start + 15min));
    EXPECT_EQ(timeline.entry()->today.commands, 2);
}

TEST(ShellActivityTimelineTest, WallClockJumpPastTheReloadDateReloadsWithinAMinute) {
    ManualClock clock(start);
    CountingLoader counting;
    ShellActivityTimeline timeline(clock, counting.loader());
    timeline.start();
    ASSERT_TRUE(loaded(timeline, 1));

    // A night in suspend: the wall clock is past midnight, the monotonic timers are not.
    clock.shiftWallClock(std::chrono::duration_cast<std::chrono::milliseconds>(16h));
    clock.advance(1min);
    ASSERT_TRUE(loaded(timeline, 2));
    EXPECT_EQ(timeline.entry()->date, Date(start + 16h + 1min));
    // The new entry's reload date follows the wall clock again.
    EXPECT_EQ(timeline.reloadDate(), Date(start + 16h + 16min));
}

TEST(ShellActivityTimelineTest, BurstOfRequestsMakesOneReload) {
    ManualClock clock(start);
    CountingLoader counting;
    ShellActivityTimeline timeline(clock, counting.loader());
    timeline.start();
    ASSERT_TRUE(loaded(timeline, 1));
    for (int request = 0; request < 5; ++request) {
        timeline.requestReload();
    }
    // One coalescing interval after the burst, the five requests have made one load.
    clock.advance(ShellActivityTimeline::coalescing);
    ASSERT_TRUE(loaded(timeline, 2));
    // The extra wait shows that no second reload follows from the other requests.
    QTest::qWait(100);
    EXPECT_EQ(timeline.completedLoads(), 2);
}

TEST(ShellActivityTimelineTest, ReloadNotificationRedrawsWithANewEntry) {
    DataService service;
    const auto add = [&](const std::string& id) {
        // Each run is stamped with the current time, so it counts toward today's total.
        insertRow(service,
                  testing::StoredRow{
                      .id = id, .cmd = "make " + id, .timestamp = *unixSeconds(dateNow())});
    };
    add("a");
    // The system clock and the real loader read the shared activity source, so the view shows the
    // inserted rows.
    ShellActivityTimeline timeline(Clock::system(), [](Date now, std::stop_token stop) {
        return loadEntry(now, Calendar::current(), ShellActivitySource::shared(), stop);
    });
    ShellActivityView view;
    QObject::connect(&timeline, &ShellActivityTimeline::entryChanged, &view,
                     [&] { view.setEntry(*timeline.entry()); });
    timeline.observeReloadNotifications();
    timeline.start();
    ASSERT_TRUE(eventually([&] { return view.count()->text() == "1"; }));

    add("b");
    // No time passes here, so only this notification can make the timeline load the second row;
    // the long timeout allows for its delivery.
    ProcessNotification::post(ProcessNotification::widgetReload());
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.count()->text() == "2"; }, 30000));
}

}  // namespace
}  // namespace korvane
