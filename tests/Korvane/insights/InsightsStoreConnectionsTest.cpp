// The store over real statistics connections on worker threads.

#include <gtest/gtest.h>

#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Korvane/insights/InsightsStore.h"
#include "Korvane/insights/ServiceQueryPort.h"
#include "KorvaneKit/insights/HistoryRows.h"
#include "KorvaneKit/insights/InsightsSnapshotLoader.h"
#include "main/GuiTestSupport.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

// Seconds in one day, used to place the runs whole days before now.
constexpr int64_t day = 86400;
// 20 June 2024, 18:00 UTC.
constexpr int64_t now = 1'718'906'400;

// A few weeks of history: typos and their fixes, a tool taken up in the period, two hosts and
// shells, an imported run without an exit code, and runs from before the period.
void fillHistory(DataService& service) {
    const std::string app = "/home/alex/src/app";
    // Two runs fall outside the last 30 days: the one 200 days back and the one exactly 30 days
    // back. That is why a 30-day load counts eleven commands, and only the first is outside 90
    // days, leaving twelve. The oldest run also lies in the previous year, which gives the year
    // list its second entry.
    const Run runs[] = {
        {"ls", now - 200 * day, 0, 0, "s2", 1, "/srv", "linux-box", "bash"},
        {"git status", now - 30 * day, 0, 1, "s1", 1, app, "mac", "zsh"},
        {"gti status", now - 2 * day, 127, 0, "s1", 2, app, "mac", "zsh"},
        {"git status", now - 2 * day + 5, 0, 1, "s1", 3, app, "mac", "zsh"},
        {"make", now - 2 * day + 60, 2, 30, "s1", 4, app, "mac", "zsh"},
        {"make -j8", now - 2 * day + 120, 0, 40, "s1", 5, app, "mac", "zsh"},
        {"cargo build", now - day, 101, 5, "s1", 6, app, "mac", "zsh"},
        {"cargo build", now - day + 600, 0, 12, "s1", 7, app, "mac", "zsh"},
        {"cargo build", now - day + 900, 0, 11, "s1", 8, app, "mac", "zsh"},
        {"cargo test", now - day + 1200, 0, 20, "s1", 9, app, "mac", "zsh"},
        {"make -j8", now - 3600, 0, 44, "s1", 10, app, "mac", "zsh"},
        {"docker ps", now - 1800, std::nullopt, std::nullopt, "s2", 2, "/srv", "linux-box", "bash"},
        {"ls /srv", now - 1700, 0, 0, "s2", 3, "/srv", "linux-box", "bash"},
    };
    for (const auto& run : runs) {
        insert(service, run);
    }
}

class InsightsStoreConnectionsTest : public ::testing::Test {
  protected:
    // The history goes into main_'s service, while first_ and second_ each hold their own
    // analytics connection, and the port runs statements on both. The port is declared last, so
    // the threads it is given exist before it and are destroyed after it.
    InsightsStoreConnectionsTest()
        : main_(std::make_unique<DataService>()),
          first_(DataService::analytics()),
          second_(DataService::analytics()),
          port_({&first_, &second_}) {
        fillHistory(main_.service());
    }

    // The clock is set to now, so the store's period ends at the same instant the expected
    // snapshot is loaded for.
    ManualClock clock_{Clock::WallTime(std::chrono::seconds(now))};
    ServiceThread main_;
    ServiceThread first_;
    ServiceThread second_;
    ServiceQueryPort port_;
};

}  // namespace

TEST_F(InsightsStoreConnectionsTest, ARefreshEndsWithTheLoadersSnapshot) {
    InsightsStore store(port_, clock_, [] { return Calendar::gregorian("UTC"); });
    bool finished = false;
    store.refresh(InsightsPeriod::last90Days, 300, [&] { finished = true; });
    ASSERT_TRUE(eventually([&] { return finished; }));
    auto analytics = DataService::analytics();
    // A loader on a new analytics connection, given the same period, instant and calendar,
    // computes the snapshot directly. The store's result must compare equal to it.
    const auto expected =
        InsightsSnapshotLoader({analytics.get()})
            .load(InsightsPeriod::last90Days, dateFromSecondsSince1970(double(now)),
                  Calendar::gregorian("UTC"), std::stop_token());
    ASSERT_TRUE(store.snapshot(InsightsPeriod::last90Days));
    EXPECT_EQ(*store.snapshot(InsightsPeriod::last90Days), expected);
    EXPECT_EQ(expected.summary->commands, 12);  // the fixture reaches the period

    bool yearsDone = false;
    store.loadYears(Calendar::gregorian("UTC"), [&] { yearsDone = true; });
    ASSERT_TRUE(eventually([&] { return yearsDone; }));
    // Years come back newest first.
    EXPECT_EQ(store.years(), (std::vector<int64_t>{2024, 2023}));
}

TEST_F(InsightsStoreConnectionsTest, DestroyingTheStoreMidLoadDropsItsResults) {
    bool finished = false;
    {
        InsightsStore store(port_, clock_, [] { return Calendar::gregorian("UTC"); });
        // The store is destroyed while its load and year probe are still running, so the finished
        // callback must never run.
        store.load(InsightsPeriod::allTime, [&] { finished = true; });
        store.loadYears(Calendar::gregorian("UTC"));
    }
    // The port goes on serving other stores once the stopped statements have come back.
    InsightsStore next(port_, clock_, [] { return Calendar::gregorian("UTC"); });
    bool nextFinished = false;
    // A second store on the same port completes a 30-day load, showing that the port still answers
    // after the first store's statements were stopped.
    next.load(InsightsPeriod::last30Days, [&] { nextFinished = true; });
    ASSERT_TRUE(eventually([&] { return nextFinished; }));
    EXPECT_FALSE(finished);
    EXPECT_EQ(next.snapshot(InsightsPeriod::last30Days)->summary->commands, 11);
}

TEST_F(InsightsStoreConnectionsTest, OutcomesThatReturnTogetherLetTimersRunBetweenTheirCards) {
    // Statements that return while the GUI thread is busy all wait at once; each card built
    // from one takes a while.
    constexpr size_t statements = 8;
    // returned is atomic because the first handler counts from wherever the statement's result is
    // processed. The outcome handlers, and the beats they read, belong to the GUI thread.
    std::atomic<size_t> returned = 0;
    std::vector<int> beatsAtHandOn;
    int beats = 0;
    // Eight trivial statements are queued. Each outcome handler records the heartbeat count when
    // its outcome is handed on, then sleeps 8 ms as a slow card build would.
    for (size_t index = 0; index < statements; ++index) {
        port_.run(
            {"SELECT 1", {}}, {},
            [&](const DatabaseResult&) {
                ++returned;
                return std::any(1);
            },
            [&](const InsightsQueryPort::Outcome&) {
                beatsAtHandOn.push_back(beats);
                std::this_thread::sleep_for(std::chrono::milliseconds(8));
            });
    }
    // The GUI thread stays busy until every statement has returned.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // This polls without running the event loop, so every outcome is queued before any is handed
    // on. It gives up after ten seconds.
    while (returned < statements && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(returned, statements);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // and was handed back

    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++beats; });
    // A zero-interval timer ticks on each pass of the event loop. If all outcomes were handed on
    // in one batch, every record would hold the same count; a last record above the first shows
    // the timer ran between cards.
    heartbeat.start(0);
    ASSERT_TRUE(eventually([&] { return beatsAtHandOn.size() == statements; }));
    EXPECT_GT(beatsAtHandOn.back(), beatsAtHandOn.front());
}
