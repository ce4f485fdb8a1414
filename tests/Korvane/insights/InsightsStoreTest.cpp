/*
 * Tests InsightsStore against a fake query port that records each statement and lets the test
 * answer, fail or cancel it, found by index or by SQL text. A load issues one statement per card:
 * 12 for a bounded period and 11 for all time. Each card is updated and signalled as its statement
 * returns, and computedAt is stamped from the wall clock last. The tests cover freshness,
 * concurrent calls joining one load, fallbacks and failure reasons, the correction limit, year
 * probing and dropping results after the store is gone.
 */
#include "Korvane/insights/InsightsStore.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "FakeQueryPort.h"
#include "main/GuiTestSupport.h"
#include "support/TextFiles.h"

using namespace korvane;
using namespace korvane::testing;
using namespace std::chrono_literals;

namespace {

// Builders for the row values the fake port answers with.
DatabaseValue number(int64_t value) {
    return DatabaseValue::fromInt64(value);
}
DatabaseValue text(const std::string& value) {
    return DatabaseValue::fromString(value);
}

// A wall clock that the test sets, also backwards.
class SettableClock final : public Clock {
  public:
    WallTime wall = WallTime(std::chrono::seconds(1'750'000'000));
    // Monotonic time never moves and schedule drops its callback, so nothing timer-driven runs;
    // only the wall time changes.
    MonotonicTime monotonicNow() const override { return {}; }
    WallTime wallNow() const override { return wall; }
    void schedule(std::chrono::milliseconds, QObject*, std::function<void()>) override {}
};

// The statements of a period with a start (the rolling periods) and of all time: their
// texts do not depend on the bounds' values.
// A period from a start to tomorrow, as every period but all time is.
const InsightsQueries bounded(Date{}, Date(std::chrono::duration<double>(90.0 * 86400)));
// With no bounds the statements take their all-time form, used to find the all-time summary by its
// SQL.
const InsightsQueries unbounded(std::nullopt, std::nullopt);

class InsightsStoreTest : public ::testing::Test {
  protected:
    SettableClock clock_;
    FakeQueryPort port_;
    // The store is declared after the clock and port it is given, so both are built before it and
    // destroyed after it.
    InsightsStore store_{port_, clock_, [] { return Calendar::gregorian("UTC"); }};
    const InsightsPeriod period_ = InsightsPeriod::last90Days;

    // A whole load of `period` whose statements all return no rows.
    void loadEmpty(const InsightsPeriod& period) {
        store_.load(period);
        // Answering every pending statement with no rows lets the load finish and stamp
        // computedAt.
        port_.answerAllEmpty();
    }
    Date wallDate() const {
        // A finished load stamps computedAt from this wall time, so this is the value tests expect
        // it to carry.
        return Date(std::chrono::duration<double>(clock_.wall.time_since_epoch()));
    }
};

}  // namespace

TEST_F(InsightsStoreTest, FreshnessDecidesWhetherARefreshLoads) {
    // The first load issues the 12 statements of a bounded period.
    loadEmpty(period_);
    ASSERT_EQ(port_.calls.size(), 12U);
    struct Case {
        std::chrono::seconds age;
        bool loads;
    };
    // A computedAt in the future (the clock was set back) has a negative age: fresh.
    for (const Case& test : {Case{299s, false}, Case{-3600s, false}, Case{300s, true}}) {
        SCOPED_TRACE(test.age.count());
        // Each case moves the clock relative to the last computedAt. At 299 s the snapshot is
        // under the 300-second limit and the callback runs at once; at 300 s the limit is reached
        // and 12 statements are issued. Either way the callback has run once the port is answered.
        const auto computedAt = clock_.wall;
        clock_.wall = computedAt + test.age;
        const size_t before = port_.calls.size();
        bool returned = false;
        store_.refresh(period_, 300, [&] { returned = true; });
        EXPECT_EQ(returned, !test.loads);
        EXPECT_EQ(port_.calls.size(), before + (test.loads ? 12 : 0));
        port_.answerAllEmpty();
        EXPECT_TRUE(returned);
        // After a load, computedAt equals the current wall time, so the clock stays put. Otherwise
        // it returns to the old computedAt so the next case measures from there.
        clock_.wall = test.loads ? clock_.wall : computedAt;
    }
}

TEST_F(InsightsStoreTest, CallsDuringALoadJoinItAndPeriodsLoadSideBySide) {
    QSignalSpy refreshing(&store_, &InsightsStore::refreshingChanged);
    int finished = 0;
    store_.refresh(period_, 300, [&] { ++finished; });
    store_.refresh(period_, 300, [&] { ++finished; });  // first load still running: joins
    store_.load(period_, [&] { ++finished; });
    // Two refreshes and a load of the same period share one set of 12 statements. All time then
    // starts its own 11 beside them, making 23.
    EXPECT_EQ(port_.calls.size(), 12U);
    store_.load(InsightsPeriod::allTime, [&] { ++finished; });
    EXPECT_EQ(port_.calls.size(), 23U);  // all time has no new-tools statement
    EXPECT_TRUE(store_.isRefreshing(period_));
    EXPECT_TRUE(store_.isRefreshing(InsightsPeriod::allTime));
    for (size_t index = 0; index < 12; ++index) {
        // Answering the first twelve calls finishes only the 90-day load, and all three of its
        // callbacks run; all time is still loading.
        port_.answer(index, {});
    }
    EXPECT_EQ(finished, 3);
    EXPECT_FALSE(store_.isRefreshing(period_));
    EXPECT_TRUE(store_.isRefreshing(InsightsPeriod::allTime));
    port_.answerAllEmpty();
    EXPECT_EQ(finished, 4);
    // refreshingChanged fires when each of the two loads starts and when each ends: four times.
    EXPECT_EQ(refreshing.count(), 4);
    // After the end a load starts anew.
    store_.load(period_);
    // Once the earlier load has finished, a new load of the same period issues 12 fresh
    // statements: 23 + 12 = 35.
    EXPECT_EQ(port_.calls.size(), 35U);
}

TEST_F(InsightsStoreTest, EachCardChangesWhenItsOwnQueryReturnsAndComputedAtLast) {
    loadEmpty(period_);
    // A first finished load gives the summary and computedAt that later partial updates must leave
    // untouched.
    const auto first = *store_.snapshot(period_);
    // Moving the clock an hour makes the next computedAt differ from the first.
    clock_.wall += 1h;
    QSignalSpy changed(&store_, &InsightsStore::snapshotChanged);
    store_.load(period_);
    // The statements start in the dashboard's order: summary and activity first.
    EXPECT_EQ(port_.calls[12].query.sql, bounded.summary().sql);
    EXPECT_EQ(port_.calls[13].query.sql, bounded.hourSlots().sql);

    // Only exitCodes changes, with one snapshotChanged signal; the rest of the snapshot still
    // shows the previous load's values.
    port_.answer(port_.find(bounded.exitCodes().sql), {{number(2), number(7)}});
    auto now = *store_.snapshot(period_);
    EXPECT_EQ(now.exitCodes, (std::vector<ExitCodeCount>{{2, 7}}));
    EXPECT_EQ(now.summary, first.summary);
    EXPECT_EQ(now.computedAt, first.computedAt);
    EXPECT_EQ(changed.count(), 1);

    // Hosts alone publish nothing; with shells both appear at once.
    port_.answer(port_.find(bounded.hosts().sql), {{text("mac"), number(3)}});
    EXPECT_EQ(changed.count(), 1);
    port_.answer(port_.find(bounded.shells().sql), {{text("zsh"), number(3)}});
    EXPECT_EQ(changed.count(), 2);
    now = *store_.snapshot(period_);
    EXPECT_EQ(now.hosts, (std::vector<NamedCount>{{"mac", 3}}));
    EXPECT_EQ(now.shells, (std::vector<NamedCount>{{"zsh", 3}}));
    EXPECT_EQ(now.computedAt, first.computedAt);

    port_.answerAllEmpty();
    now = *store_.snapshot(period_);
    // computedAt takes the current wall time only once every statement has come back.
    EXPECT_EQ(now.computedAt, wallDate());
    EXPECT_EQ(changed.count(), 2 + 9 + 1);  // nine more cards, then computedAt
}

TEST_F(InsightsStoreTest, FailuresFallBackAndAreLoggedExceptCancellations) {
    struct Case {
        InsightsPeriod period;
        size_t statements;
    };
    for (const Case& test :
         {Case{InsightsPeriod::last90Days, 12}, Case{InsightsPeriod::allTime, 11}}) {
        SCOPED_TRACE(test.period.rawValue());
        // Counting log lines before the load makes each period's case count only its own failures.
        const size_t before = occurrences(loggedText(), "insights query failed: disk I/O error");
        store_.load(test.period);
        // The summary is cancelled and every other statement fails. That gives 11 logged failures
        // for a bounded period and 10 for all time, while the cancellation itself is not logged.
        port_.cancel(port_.find(test.period == InsightsPeriod::allTime ? unbounded.summary().sql
                                                                       : bounded.summary().sql));
        port_.failAll();
        const auto snapshot = *store_.snapshot(test.period);
        EXPECT_EQ(occurrences(loggedText(), "insights query failed: disk I/O error") - before,
                  test.statements - 1);
        // With nothing earlier to fall back on, each card takes its empty form. The summary is
        // zero, the activity is empty in the period's bucket, programs use the period's trend unit
        // with no rows, and every list is empty.
        EXPECT_EQ(snapshot.summary, InsightsSummary{});
        EXPECT_EQ(snapshot.activity, InsightsActivity::empty(test.period.bucket()));
        ASSERT_TRUE(snapshot.programs);
        EXPECT_EQ(snapshot.programs->unit, test.period.trendBucket());
        EXPECT_TRUE(snapshot.programs->buckets.empty());
        EXPECT_TRUE(snapshot.programs->programs.empty());
        for (const bool empty :
             {snapshot.exitCodes->empty(), snapshot.mostFailed->empty(), snapshot.slowest->empty(),
              snapshot.timeByProgram->empty(), snapshot.corrections->empty(),
              snapshot.topDirectories->empty(), snapshot.hosts->empty(), snapshot.shells->empty(),
              snapshot.newTools->empty()}) {
            EXPECT_TRUE(empty);
        }
        // A load in which every statement failed or was stopped still finishes and stamps
        // computedAt.
        EXPECT_TRUE(snapshot.computedAt);
        // Each failed card says why it is empty; the stopped one has nothing to say.
        EXPECT_EQ(snapshot.failures.size(), test.statements - 1);
        EXPECT_FALSE(snapshot.failures.contains(InsightsCard::summary));
        for (const auto& [card, reason] : snapshot.failures) {
            EXPECT_EQ(reason, "disk I/O error") << insightsCardName(card);
        }
    }
}

// A card that failed with nothing earlier to show stays failed through reloads that fail too,
// until its query works again.
TEST_F(InsightsStoreTest, AFailedCardSaysWhyUntilItsQueryWorksAgain) {
    const std::string full = "database or disk is full";
    // Two loads in which the corrections statement fails are followed by one in which it works,
    // with the clock an hour later each time.
    for (const bool works : {false, false, true}) {
        store_.load(period_);
        if (works) {
            port_.answer(port_.find(bounded.corrections().sql),
                         {{text("make"), text("make -j8"), number(2)}});
        } else {
            port_.fail(port_.find(bounded.corrections().sql), full);
        }
        port_.answerAllEmpty();
        clock_.wall += 1h;
        const auto snapshot = *store_.snapshot(period_);
        if (works) {
            EXPECT_TRUE(snapshot.failures.empty());
            EXPECT_EQ(snapshot.corrections->size(), 1u);
        } else {
            EXPECT_EQ(snapshot.failures,
                      (std::map<InsightsCard, std::string>{{InsightsCard::corrections, full}}));
            // A failed card with no earlier result holds an empty list alongside its reason.
            EXPECT_EQ(snapshot.corrections, std::vector<Correction>{});
        }
    }
}

TEST_F(InsightsStoreTest, OneFailureOnAReloadKeepsOnlyThatCard) {
    store_.load(period_);
    port_.answer(port_.find(bounded.exitCodes().sql), {{number(1), number(4)}});
    port_.answer(port_.find(bounded.topDirectories().sql), {{text("/srv"), number(4)}});
    port_.answerAllEmpty();
    clock_.wall += 1h;
    store_.load(period_);
    // On the reload the exit codes fail while the directories succeed. The failed card keeps its
    // earlier rows and records no failure, the working one takes its new rows, and computedAt
    // still moves on.
    port_.fail(port_.find(bounded.exitCodes().sql));
    port_.answer(port_.find(bounded.topDirectories().sql), {{text("/home"), number(9)}});
    port_.answerAllEmpty();
    const auto snapshot = *store_.snapshot(period_);
    EXPECT_EQ(snapshot.exitCodes, (std::vector<ExitCodeCount>{{1, 4}}));
    EXPECT_EQ(snapshot.topDirectories, (std::vector<DirectoryUsage>{{"/home", 9}}));
    EXPECT_EQ(snapshot.computedAt, wallDate());
    // It shows its earlier values, not a failure.
    EXPECT_TRUE(snapshot.failures.empty());
}

TEST_F(InsightsStoreTest, SummaryWithoutRowsAllTimeAndCorrectionLimits) {
    // All time has no new tools, even after a snapshot that held some.
    store_.load(InsightsPeriod::allTime);
    port_.answerAllEmpty();
    auto snapshot = *store_.snapshot(InsightsPeriod::allTime);
    EXPECT_EQ(snapshot.summary, InsightsSummary{});
    EXPECT_EQ(snapshot.newTools, std::vector<NewTool>{});

    // 25, 21 and 20 rows are each cut to the first 20 in the order given, so exactly 20 are kept
    // whole. Each pass reloads the same period, which starts anew because the previous load has
    // finished.
    for (const size_t rows : {25, 21, 20}) {
        SCOPED_TRACE(rows);
        store_.load(period_);
        std::vector<std::vector<DatabaseValue>> corrections;
        for (size_t index = 0; index < rows; ++index) {
            const std::string command = "make target" + std::to_string(index);
            corrections.push_back({text(command), text(command + " -j8"), number(1)});
        }
        port_.answer(port_.find(bounded.corrections().sql), corrections);
        port_.answerAllEmpty();
        snapshot = *store_.snapshot(period_);
        ASSERT_EQ(snapshot.corrections->size(), 20U);
        EXPECT_EQ(snapshot.corrections->front().failed, "make target0");
        EXPECT_EQ(snapshot.corrections->back().failed, "make target19");
    }
}

namespace {

// Seconds since 1970 at the start of January 1 of year in UTC, used to write the bounds the probes
// are expected to carry.
int64_t startOfYear(int year) {
    return static_cast<int64_t>(
        secondsSince1970(*Calendar::gregorian("UTC").dateFromComponents(year, 1, 1)));
}

const std::string yearBounds =
    "SELECT MIN(timestamp), MAX(timestamp) FROM history WHERE timestamp > 0";

}  // namespace

TEST_F(InsightsStoreTest, YearsAreProbedNewestFirst) {
    // Seen from 2027: every probed year has ended.
    clock_.wall = decltype(clock_.wall)(std::chrono::seconds(1'798'761'600));
    const auto calendar = Calendar::gregorian("UTC");
    QSignalSpy years(&store_, &InsightsStore::yearsChanged);
    int finished = 0;
    store_.loadYears(calendar, [&] { ++finished; });
    // The second call joins the first, so only one bounds statement is issued and both callbacks
    // run when the whole probe ends.
    store_.loadYears(calendar, [&] { ++finished; });  // joins
    ASSERT_EQ(port_.calls.size(), 1U);
    // The bounds span 2019 to 2025, so seven years are probed, each one only after the previous
    // probe has returned.
    port_.answer(0, {{number(startOfYear(2019) + 5), number(startOfYear(2025) + 99)}});
    // Probes one at a time: 2025 down to 2019; 2022 fails.
    for (int year = 2025; year >= 2019; --year) {
        const size_t probe = port_.calls.size() - 1;
        // Each probe carries the start of its year and the start of the next year.
        ASSERT_EQ(
            port_.calls[probe].query.arguments,
            (std::vector<DatabaseValue>{number(startOfYear(year)), number(startOfYear(year + 1))}));
        if (year == 2022) {
            port_.fail(probe);
        } else if (year == 2025 || year == 2021 || year == 2019) {
            port_.answer(probe, {{number(1)}});
        } else {
            port_.answer(probe, {});
        }
    }
    // Only years whose probe returned a row are listed; the failed 2022 and the empty years are
    // left out. One yearsChanged signal covers the whole list.
    EXPECT_EQ(store_.years(), (std::vector<int64_t>{2025, 2021, 2019}));
    EXPECT_EQ(years.count(), 1);
    EXPECT_EQ(finished, 2);

    // The same list again: no signal.
    store_.loadYears(calendar);
    // Bounds inside 2025 need a single probe; the list shrinks to just 2025 and signals. Loading
    // the same span again gives an equal list and no further signal.
    port_.answer(port_.calls.size() - 1,
                 {{number(startOfYear(2025) + 1), number(startOfYear(2025) + 2)}});
    port_.answer(port_.calls.size() - 1, {{number(1)}});
    EXPECT_EQ(store_.years(), (std::vector<int64_t>{2025}));
    EXPECT_EQ(years.count(), 2);
    store_.loadYears(calendar);
    port_.answer(port_.calls.size() - 1,
                 {{number(startOfYear(2025) + 1), number(startOfYear(2025) + 2)}});
    port_.answer(port_.calls.size() - 1, {{number(1)}});
    EXPECT_EQ(years.count(), 2);
}

TEST_F(InsightsStoreTest, YearSpansBeyondTwoHundredYearsOrEmptyHistoryChangeNothing) {
    const auto calendar = Calendar::gregorian("UTC");
    // 1826 to 2025: 200 probes.
    store_.loadYears(calendar);
    // 1826 through 2025 is 200 years, each probed in turn and answered with a row until nothing
    // waits.
    port_.answer(0, {{number(startOfYear(1826)), number(startOfYear(2025))}});
    size_t probes = 0;
    while (port_.waiting() > 0) {
        port_.answer(port_.calls.size() - 1, {{number(1)}});
        ++probes;
    }
    EXPECT_EQ(probes, 200U);
    EXPECT_EQ(store_.years().size(), 200U);
    // 1825 to 2025, and an empty history (NULL, NULL): the list stays.
    for (const auto& row :
         {std::vector<DatabaseValue>{number(startOfYear(1825)), number(startOfYear(2025))},
          std::vector<DatabaseValue>{DatabaseValue(), DatabaseValue()}}) {
        const size_t before = port_.calls.size();
        store_.loadYears(calendar);
        port_.answer(before, {row});
        EXPECT_EQ(port_.calls.size(), before + 1);
        EXPECT_EQ(store_.years().size(), 200U);
    }
}

TEST_F(InsightsStoreTest, ResultsAfterTheStoreIsGoneAreDroppedAndItsStatementsStopped) {
    // The local port outlives the store built in the inner scope, so its calls can be read
    // afterwards.
    FakeQueryPort port;
    std::vector<FakeQueryPort::Call>* calls = &port.calls;
    {
        InsightsStore store(port, clock_, [] { return Calendar::gregorian("UTC"); });
        store.load(period_);
        store.loadYears(Calendar::gregorian("UTC"));
    }
    // These are the 12 load statements and the year-bounds statement. Destroying the store has
    // requested a stop on the first of them.
    ASSERT_EQ(calls->size(), 13U);
    EXPECT_TRUE(calls->front().stop.stop_requested());
    port.answerAllEmpty();  // nothing to deliver to: no crash
}
