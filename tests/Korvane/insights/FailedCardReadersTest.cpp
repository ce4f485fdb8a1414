// Whatever reads a card's result honours that card's recorded failure: a failed result holds
// an empty value, which no tile, share or header may read as a figure of the history.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QLabel>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "Korvane/insights/InsightsStore.h"
#include "Korvane/insights/ServiceQueryPort.h"
#include "Korvane/insights/views/DashboardCards.h"
#include "Korvane/insights/views/InsightCard.h"
#include "Korvane/insights/views/InsightsDashboard.h"
#include "Korvane/insights/views/SummaryTilesView.h"
#include "Korvane/insights/views/TopProgramsCardView.h"
#include "KorvaneKit/insights/HistoryRows.h"
#include "main/GuiTestSupport.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

constexpr int64_t oneDay = 86400;
// 20 June 2024, 18:00 UTC.
constexpr int64_t clockNow = 1'718'906'400;
const std::string malformed = "database disk image is malformed";

// A few days of history: 9 runs of git, 3 of make, 2 of ls, on 3 days.
void fillFewDays(DataService& service) {
    const std::string app = "/home/alex/src/app";
    std::vector<Run> runs;
    for (int64_t index = 0; index < 9; ++index) {
        runs.push_back({"git status", clockNow - (index % 3) * oneDay - 600 - index, 0, 1, "s1",
                        index + 1, app, "mac", "zsh"});
    }
    for (int64_t index = 0; index < 3; ++index) {
        runs.push_back({"make", clockNow - oneDay - 300 - index, index == 0 ? 2 : 0, 20, "s1",
                        index + 20, app, "mac", "zsh"});
    }
    runs.push_back({"ls", clockNow - 2 * oneDay, 0, 0, "s2", 1, "/srv", "mac", "zsh"});
    runs.push_back({"ls -l", clockNow - 2 * oneDay + 5, 0, 0, "s2", 2, "/srv", "mac", "zsh"});
    insert(service, runs);
}

// Overwrites the first 16 bytes of the root page of `table`, as a torn write leaves it. The
// write-ahead log is folded into the file first, so that the page read is the damaged one.
void damageRootPage(const std::filesystem::path& file, const std::string& table) {
    sqlite3* connection = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &connection), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(connection, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
        SQLITE_OK);
    const auto number = [&](const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        int64_t value = 0;
        if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            value = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
        return value;
    };
    const int64_t root = number("SELECT rootpage FROM sqlite_master WHERE name = '" + table + "'");
    const int64_t pageSize = number("PRAGMA page_size");
    sqlite3_close(connection);
    ASSERT_GT(root, 1);
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    stream.seekp((root - 1) * pageSize);
    const std::string garbage(16, '\xA5');
    stream.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    ASSERT_TRUE(stream.good());
}

// Runs every statement on the real connections except those of `failing`, which fail with
// `reason` as SQLite would give it.
class FailingQueryPort final : public InsightsQueryPort {
  public:
    FailingQueryPort(InsightsQueryPort& inner, std::set<std::string> failing, std::string reason)
        : inner_(inner), failing_(std::move(failing)), reason_(std::move(reason)) {}

    void run(InsightsQuery query, std::stop_token stop, Transform transform, Done done) override {
        if (failing_.contains(query.sql)) {
            done({{}, std::make_exception_ptr(std::runtime_error(reason_))});
            return;
        }
        inner_.run(std::move(query), std::move(stop), std::move(transform), std::move(done));
    }

  private:
    InsightsQueryPort& inner_;
    std::set<std::string> failing_;
    std::string reason_;
};

// The statistics of the history in the test's container, loaded by the store through `port`
// and shown on a dashboard as the Statistics page shows them.
struct ShownStatistics {
    explicit ShownStatistics(InsightsQueryPort& port, const InsightsPeriod& period)
        : store(port, clock, [] { return Calendar::gregorian("UTC"); }),
          factory(dashboardCardFactory(clock)),
          dashboard(factory, {}) {
        bool finished = false;
        store.load(period, [&] { finished = true; });
        EXPECT_TRUE(eventually([&] { return finished; }));
        dashboard.resize(1300, 3000);
        dashboard.setContent(InsightsDashboardContent(period, store.snapshot(period), false));
        dashboard.show();
        for (int turn = 0; turn < 50 && dashboard.hasPendingCards(); ++turn) {
            QApplication::processEvents();
        }
        QApplication::processEvents();
    }

    const SummaryTilesView& tiles() const {
        return *dashboard.widget()->findChild<SummaryTilesView*>();
    }
    const InsightCard& card(InsightsDashboardCard which) const {
        return *dashboard.cardView(which)->findChild<InsightCard*>();
    }

    ManualClock clock{Clock::WallTime(std::chrono::seconds(clockNow))};
    InsightsStore store;
    InsightsCardFactory factory;
    InsightsDashboard dashboard;
};

enum TileIndex { commandsTile, successRateTile, timeTile, activeDaysTile, uniqueTile };

}  // namespace

TEST(FailedCardReaders, ADamagedQuarterTableLeavesTheActiveDaysUnknownNotZero) {
    {
        DataService service;
        fillFewDays(service);
    }
    damageRootPage(DataService::applicationDatabasePath(), "history_quarter");
    ServiceThread first(DataService::analytics());
    ServiceThread second(DataService::analytics());
    ServiceQueryPort port({&first, &second});
    const ShownStatistics shown(port, InsightsPeriod::last30Days);

    // The cards of the hours say why they are empty ...
    for (const auto card : {InsightsDashboardCard::activity, InsightsDashboardCard::heatmap}) {
        EXPECT_EQ(shown.card(card).state(), InsightCard::State::failed);
        EXPECT_EQ(shown.card(card).failureLabel().text().toStdString(),
                  "Could not compute this card: " + malformed);
    }
    // ... and so does every tile that reads them; the summary's own figures stand.
    const SummaryTilesView& tiles = shown.tiles();
    EXPECT_EQ(tiles.valueLabel(activeDaysTile).text(), "–");
    EXPECT_EQ(tiles.detailLabel(activeDaysTile).text().toStdString(),
              "Could not compute: " + malformed);
    EXPECT_EQ(tiles.valueLabel(commandsTile).text(), "14");
    EXPECT_EQ(tiles.detailLabel(commandsTile).text(), "Per active day: –");
    EXPECT_EQ(tiles.valueLabel(uniqueTile).text(), "4");
    // The header names no range of days it does not know.
    const auto header = shown.dashboard.content().header();
    EXPECT_FALSE(header.dateRange.has_value());
}

TEST(FailedCardReaders, AFailedSummaryLeavesItsTilesUnknownAndTheSharesOfTheListedPrograms) {
    {
        DataService service;
        fillFewDays(service);
    }
    ServiceThread first(DataService::analytics());
    ServiceThread second(DataService::analytics());
    ServiceQueryPort real({&first, &second});
    const InsightsPeriod period = InsightsPeriod::last30Days;
    const auto interval =
        period.interval(dateFromSecondsSince1970(double(clockNow)), Calendar::gregorian("UTC"));
    FailingQueryPort port(real, {InsightsQueries(interval.start, interval.end).summary().sql},
                          "database or disk is full");
    const ShownStatistics shown(port, period);

    const SummaryTilesView& tiles = shown.tiles();
    for (const TileIndex tile : {commandsTile, successRateTile, timeTile, uniqueTile}) {
        SCOPED_TRACE(tile);
        EXPECT_EQ(tiles.valueLabel(tile).text(), "–");
        EXPECT_EQ(tiles.detailLabel(tile).text(), "Could not compute: database or disk is full");
    }
    // The activity was computed: its tile stands.
    EXPECT_EQ(tiles.valueLabel(activeDaysTile).text(), "3 of 30");

    // Shares of the listed programs, as when the total is not known yet: 9 of 14, 3 of 14, 2
    // of 14 listed runs (never of a total of 0 taken as 1).
    const auto* programs = static_cast<const TopProgramsCardView*>(
        shown.dashboard.cardView(InsightsDashboardCard::programs));
    ASSERT_NE(programs, nullptr);
    EXPECT_EQ(programs->card().state(), InsightCard::State::content);
    QStringList shares;
    for (const QLabel* label : programs->shareLabels()) {
        shares << label->text();
    }
    EXPECT_EQ(shares, (QStringList{"64%", "21%", "14%"}));
}
