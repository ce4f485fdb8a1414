/*
 * Tests the statistics page and its model over a fake query port whose calls the tests answer by
 * hand, so each test counts the statements sent and decides when each load ends. The fixture
 * splits the port's calls in two: the one statement that reads the first and last timestamps of
 * the history, and every statement that loads a period. That split lets tests assert that a period
 * change, reload or forgotten snapshot sends one more full round of period statements, while the
 * year list loads on its own schedule. A settable wall clock drives the cache's maximum age, and a
 * defaults file in a temporary folder holds the chosen period.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "FakeQueryPort.h"
#include "Korvane/insights/StatisticsPageModel.h"
#include "Korvane/insights/views/StatisticsPage.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

// Compared by exact text in periodStatements, so a call counts as a year statement only when its
// SQL matches this string character for character; any other statement counts toward a period
// load.
const char* const yearBoundsSql =
    "SELECT MIN(timestamp), MAX(timestamp) FROM history WHERE timestamp > 0";

// The store over a fake port and a settable clock, and the page's defaults in a temporary file.
class StatisticsPageTest : public ::testing::Test {
  protected:
    // Only the wall time matters here: monotonic time is fixed and schedule drops its callback, so
    // nothing runs on a timer and a snapshot's age changes only when a test advances wall.
    class SettableClock final : public Clock {
      public:
        WallTime wall = WallTime(std::chrono::seconds(1'750'000'000));
        MonotonicTime monotonicNow() const override { return {}; }
        WallTime wallNow() const override { return wall; }
        void schedule(std::chrono::milliseconds, QObject*, std::function<void()>) override {}
    };

    // Handed to both the store and the model as a function pointer, so both compute period bounds
    // in the same UTC Gregorian calendar whatever the host's time zone is.
    static Calendar utc() { return Calendar::gregorian("UTC"); }

    // The statements sent so far that load a period (the years' statements left out).
    size_t periodStatements() const {
        size_t count = 0;
        for (const auto& call : port_.calls) {
            count += call.query.sql == yearBoundsSql ? 0 : 1;
        }
        return count;
    }
    // Derived rather than counted, so the two counts always add up to the number of calls sent.
    size_t yearStatements() const { return port_.calls.size() - periodStatements(); }

    TemporaryDirectory folder_;
    SettableClock clock_;
    FakeQueryPort port_;
    // Members are built in declaration order, and the store takes the port and clock, so they must
    // come first; the model needs the store and defaults, so it comes last.
    InsightsStore store_{port_, clock_, &utc};
    // The file lives in a fresh temporary folder, so every test starts with no stored period.
    UserDefaults defaults_{QString::fromStdString((folder_ / "Korvane.conf").string())};
    StatisticsPageModel model_{store_, defaults_, &utc};
};

}  // namespace

TEST_F(StatisticsPageTest, AMissingOrInvalidKeyReadsTheLast90DaysAndIsNotWritten) {
    EXPECT_EQ(model_.period(), InsightsPeriod::last90Days);
    // A value that does not parse as a period reads as the default, just as a missing key does.
    defaults_.setValue(StatisticsPageModel::periodKey, "year:twenty");
    EXPECT_EQ(model_.period(), InsightsPeriod::last90Days);
    defaults_.remove(StatisticsPageModel::periodKey);

    // Showing the page loads the default period but leaves the key absent; only an explicit
    // setPeriod writes it, here as "year:2021".
    model_.pageShown();
    EXPECT_FALSE(defaults_.value(StatisticsPageModel::periodKey).isValid());
    model_.setPeriod(InsightsPeriod::year(2021));
    EXPECT_EQ(defaults_.stringValue(StatisticsPageModel::periodKey), "year:2021");
    EXPECT_EQ(model_.period(), InsightsPeriod::year(2021));
}

TEST_F(StatisticsPageTest, TheFirstOpenRefreshesTheLast90DaysAndLoadsTheYears) {
    model_.pageShown();
    EXPECT_TRUE(store_.isRefreshing(InsightsPeriod::last90Days));
    EXPECT_GT(periodStatements(), 0U);
    // Exactly one year statement, the bounds query; this test never answers it, so no probe of a
    // single year follows.
    EXPECT_EQ(yearStatements(), 1U);
}

TEST_F(StatisticsPageTest, ReturningToACachedPeriodWithinTheMaximumAgeComputesNothing) {
    model_.setPeriod(InsightsPeriod::last30Days);
    model_.pageShown();
    // Answering here finishes the 30-day load, so that period is cached before the page switches
    // away from it.
    port_.answerAllEmpty();
    model_.setPeriod(InsightsPeriod::last90Days);
    port_.answerAllEmpty();
    // Two hundred seconds after its computation the 30-day snapshot is still fresh; after 501 s in
    // total it is not, so the maximum age lies between these two values.
    clock_.wall += std::chrono::seconds(200);
    const size_t before = port_.calls.size();
    model_.setPeriod(InsightsPeriod::last30Days);
    EXPECT_EQ(port_.calls.size(), before);
    // The shown snapshot comes from the cache, since no statement was sent.
    EXPECT_TRUE(model_.content().snapshot().has_value());
    // Past the maximum age the same change computes the period again.
    model_.setPeriod(InsightsPeriod::last90Days);
    clock_.wall += std::chrono::seconds(301);
    model_.setPeriod(InsightsPeriod::last30Days);
    EXPECT_GT(port_.calls.size(), before);
}

// History was deleted: the shown period is computed again at once, its figures shown meanwhile
// and none of its commands, a load that ran meanwhile starts over when it ends, and a hidden
// page loads nothing until it is shown.
TEST_F(StatisticsPageTest, ForgottenSnapshotsAreComputedAgainOnlyWhileThePageIsShown) {
    // Only the figures of the snapshot read before: counts, days and exit codes.
    const auto keepsOnlyFigures = [this] {
        const auto snapshot = model_.content().snapshot();
        return snapshot && !snapshot->computedAt && snapshot->summary && snapshot->activity &&
               snapshot->exitCodes && !snapshot->mostFailed && !snapshot->corrections &&
               !snapshot->slowest && !snapshot->programs && !snapshot->timeByProgram &&
               !snapshot->topDirectories && !snapshot->hosts && !snapshot->shells &&
               !snapshot->newTools;
    };
    port_.calls.reserve(256);  // answers start calls: the call being answered stays in place
    model_.pageShown();
    port_.answerAllEmpty();
    const size_t periods = periodStatements();
    ASSERT_TRUE(model_.content().snapshot().has_value());

    // Forgetting while the page is shown starts a full round at once, the same number of period
    // statements again.
    store_.forgetSnapshots();
    EXPECT_TRUE(keepsOnlyFigures());
    EXPECT_TRUE(store_.isRefreshing(InsightsPeriod::last90Days));
    EXPECT_EQ(periodStatements(), 2 * periods);
    // A second forget during that load starts no parallel round; one answer pass finishes the
    // running load, which then starts over, giving the third round.
    store_.forgetSnapshots();
    port_.answerAllEmpty();
    EXPECT_EQ(periodStatements(), 3 * periods);
    EXPECT_FALSE(store_.isRefreshing(InsightsPeriod::last90Days));
    EXPECT_TRUE(model_.content().snapshot().has_value());

    // Once the page is hidden, forgetting keeps the figures but sends nothing; showing the page
    // again sends the fourth round.
    model_.pageHidden();
    store_.forgetSnapshots();
    EXPECT_TRUE(keepsOnlyFigures());
    EXPECT_EQ(periodStatements(), 3 * periods);
    model_.pageShown();
    EXPECT_EQ(periodStatements(), 4 * periods);
}

TEST_F(StatisticsPageTest, APeriodChangeWhileThePageIsHiddenLoadsNothing) {
    model_.setPeriod(InsightsPeriod::lastYear);
    // Before the page has ever been shown, choosing a period sends no statement at all, not even
    // the year bounds.
    EXPECT_TRUE(port_.calls.empty());
}

TEST_F(StatisticsPageTest, ReloadComputesThePeriodWhateverItsAgeAndReloadAllThenTheYears) {
    model_.pageShown();
    port_.answerAllEmpty();
    const size_t periods = periodStatements();
    const size_t years = yearStatements();

    // The 90-day snapshot is only moments old, yet reload computes it again; the years are left
    // alone.
    model_.reload();
    EXPECT_EQ(periodStatements(), 2 * periods);
    port_.answerAllEmpty();
    EXPECT_EQ(yearStatements(), years);

    // reloadAll sends the period statements first; the year statement follows only after the
    // answer pass.
    model_.reloadAll();
    EXPECT_EQ(periodStatements(), 3 * periods);
    EXPECT_EQ(yearStatements(), years);  // only once the period is done
    port_.answerAllEmpty();
    EXPECT_EQ(yearStatements(), years + 1);
}

TEST_F(StatisticsPageTest, PickerYearsAddASelectedYearTheStoreNoLongerLists) {
    struct Case {
        std::vector<int64_t> stored;
        std::vector<int64_t> offered;
    };
    // The store finds its years by probing each year between the first and the last record.
    const auto loadYears = [&](const std::vector<int64_t>& years) {
        // Multiplies by an average year of 365.25 days in seconds, then adds 40 days so the time
        // falls well inside the calendar year. For 2021: 51 × 31,557,600 + 3,456,000 =
        // 1,612,893,600.
        const auto seconds = [](int64_t year) {
            return DatabaseValue::fromInt64((year - 1970) * 31'557'600 + 86'400 * 40);
        };
        store_.loadYears(utc());
        // The bounds row is (minimum, maximum), and the year lists are newest first, so the oldest
        // year is years.back().
        port_.answer(port_.find(yearBoundsSql), {{seconds(years.back()), seconds(years.front())}});
        while (port_.waiting() > 0) {
            // Each answer may send the next probe, so the newest call is always the one waiting.
            // Its first argument is the start of the probed year in seconds.
            const size_t index = port_.calls.size() - 1;
            const auto start = port_.calls[index].query.arguments.at(0).number().value_or(0);
            // Maps a probe's start back to its year. If the start of 2021 is 1,609,459,200, adding
            // one day gives 1,609,545,600, and dividing by 31,557,600 gives 51, so the year is
            // 2021.
            const int64_t year = 1970 + (start + 86'400) / 31'557'600;
            const bool found = std::find(years.begin(), years.end(), year) != years.end();
            // One row holding 1 marks a year that has records; no rows marks one that has none.
            port_.answer(
                index, found
                           ? std::vector<std::vector<DatabaseValue>>{{DatabaseValue::fromInt64(1)}}
                           : std::vector<std::vector<DatabaseValue>>{});
        }
    };
    // The selected 2021 has no records in either case, so the picker must add it. In the first
    // case it goes after 2024; in the second it goes between 2025 and 2020, keeping the years
    // descending.
    model_.setPeriod(InsightsPeriod::year(2021));
    for (const Case& test :
         {Case{{2025, 2024}, {2025, 2024, 2021}}, Case{{2025, 2020}, {2025, 2021, 2020}}}) {
        loadYears(test.stored);
        ASSERT_EQ(store_.years(), test.stored);
        EXPECT_EQ(model_.pickerYears(), test.offered);
    }
}

TEST_F(StatisticsPageTest, TheOptionsWithoutYearsKeepBothDividers) {
    // With no years loaded, the two nullopt entries are the dividers around the empty year
    // section, between the rolling periods and All Time.
    const std::vector<std::optional<InsightsPeriod>> expected = {InsightsPeriod::last30Days,
                                                                 InsightsPeriod::last90Days,
                                                                 InsightsPeriod::lastYear,
                                                                 std::nullopt,
                                                                 std::nullopt,
                                                                 InsightsPeriod::allTime};
    EXPECT_EQ(model_.pickerOptions(), expected);
}

TEST_F(StatisticsPageTest, RefreshIsDisabledOnlyWhileTheShownPeriodLoads) {
    model_.pageShown();
    EXPECT_FALSE(model_.canRefresh());
    port_.answerAllEmpty();
    EXPECT_TRUE(model_.canRefresh());
    // A load of a period other than the shown one leaves the button enabled.
    store_.load(InsightsPeriod::allTime);  // another window's period
    EXPECT_TRUE(model_.canRefresh());
}

TEST_F(StatisticsPageTest, ThePageShowsThePickerAndItsShortcutsWorkOnlyWhileShown) {
    InsightsCardFactory factory;
    QWidget window;
    StatisticsPage page(store_, defaults_, factory, {}, &window);
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Keyboard shortcuts reach the page only while its window is active.
    QApplication::setActiveWindow(&window);

    QComboBox* picker = page.periodPicker();
    // Six entries, matching pickerOptions: three rolling periods, two dividers and All Time.
    EXPECT_EQ(picker->count(), 6);
    EXPECT_EQ(picker->currentText(), "Last 90 Days");
    EXPECT_EQ(page.refreshButton()->accessibleName(), "Refresh");
    EXPECT_EQ(page.refreshButton()->toolTip(), "Refresh (Ctrl+R)");
    EXPECT_FALSE(page.refreshButton()->isEnabled());
    port_.answerAllEmpty();
    EXPECT_TRUE(page.refreshButton()->isEnabled());

    // Picking "All Time" stores it and loads it.
    picker->setParent(&window);
    picker->show();
    picker->setFocus();
    // End selects the last entry, All Time; the selection stores it and starts its load.
    QTest::keyClick(picker, Qt::Key_End);
    EXPECT_EQ(defaults_.stringValue(StatisticsPageModel::periodKey), "allTime");
    EXPECT_TRUE(store_.isRefreshing(InsightsPeriod::allTime));
    port_.answerAllEmpty();

    const size_t before = port_.calls.size();
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
    EXPECT_GT(port_.calls.size(), before);
    port_.answerAllEmpty();
    page.hide();
    const size_t hidden = port_.calls.size();
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
    // Once the page is hidden, neither Ctrl+R nor F5 sends anything.
    QTest::keyClick(&window, Qt::Key_F5);
    EXPECT_EQ(port_.calls.size(), hidden);
}

TEST_F(StatisticsPageTest, ACachedPeriodReturnsToItsKeptDashboardAtTheSameScrollPosition) {
    InsightsCardFactory factory;
    StatisticsPage page(store_, defaults_, factory, {});
    page.resize(900, 200);  // shorter than the empty state: the dashboards scroll
    page.show();
    QApplication::processEvents();
    port_.answerAllEmpty();
    InsightsDashboard* const ninety = &page.dashboard();
    page.model().setPeriod(InsightsPeriod::allTime);
    port_.answerAllEmpty();
    QApplication::processEvents();
    InsightsDashboard* const allTime = &page.dashboard();
    ASSERT_NE(allTime, ninety);
    EXPECT_EQ(allTime->content().period(), InsightsPeriod::allTime);
    // The maximum must exceed 40, or setValue would clamp and the later check would prove nothing.
    ASSERT_GT(allTime->verticalScrollBar()->maximum(), 40);
    allTime->verticalScrollBar()->setValue(40);

    const size_t statements = port_.calls.size();
    page.model().setPeriod(InsightsPeriod::last90Days);
    // The cached 90-day period sends nothing and brings back its own dashboard widget, which takes
    // the scroll position of the one just left.
    EXPECT_EQ(port_.calls.size(), statements);
    EXPECT_EQ(&page.dashboard(), ninety);
    EXPECT_TRUE(ninety->isVisible());
    EXPECT_FALSE(allTime->isVisible());
    EXPECT_TRUE(ninety->content() == page.model().content());
    EXPECT_EQ(ninety->verticalScrollBar()->value(), 40);

    // A fourth period takes over the dashboard shown longest ago.
    page.model().setPeriod(InsightsPeriod::last30Days);
    page.model().setPeriod(InsightsPeriod::lastYear);
    // Shown in order: 90 days, All Time, 90 days, then 30 days on a new dashboard. The All Time
    // dashboard is now the one shown longest ago, so Last Year reuses it, and the widget count
    // stays at keptDashboards.
    EXPECT_EQ(&page.dashboard(), allTime);
    EXPECT_EQ(allTime->content().period(), InsightsPeriod::lastYear);
    EXPECT_EQ(page.findChildren<InsightsDashboard*>().size(),
              qsizetype(StatisticsPage::keptDashboards));
}
