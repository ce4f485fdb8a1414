// The inspector of one run without widgets: its Details, All Runs and Recent Runs, the pick of
// a recent run and the load of the statistics.

#include "Korvane/inspector/CommandInspectorModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Korvane/inspector/InspectorFormat.h"
#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/storage/DataService.h"
#include "history/HistoryPaneTestSupport.h"
#include "main/GuiTestSupport.h"

using namespace korvane;
using korvane::testing::eventually;
using Kind = CommandInspectorModel::DetailRow::Kind;
using CountRows = std::vector<std::pair<QString, QString>>;

namespace {

// 2023-11-14 22:13:20 UTC.
constexpr int64_t baseSeconds = 1'700'000'000;

Date at(int64_t seconds) {
    return Date(std::chrono::seconds(seconds));
}

// Aggregate initialisation fills these fields in order, so {"A5", "make test", std::nullopt, 5,
// "/srv/a"} leaves host and timestamp at their defaults.
struct Recorded {
    std::string id;
    std::string command;
    std::optional<int64_t> exitCode = 0;
    std::optional<int64_t> elapsed = 1;
    std::string pwd = "/srv/app";
    std::string host = "host";
    std::optional<Date> timestamp = at(baseSeconds);
};

// pwd fills both directory arguments of HistoryItem, while session, user and shell stay fixed for
// every run.
HistoryItem item(const Recorded& run) {
    return HistoryItem(run.id, 1, run.command, run.timestamp, run.pwd, "S-1", "ann", run.host,
                       run.exitCode, run.pwd, run.elapsed, "zsh");
}

CountRows counts(const CommandInspectorModel& model) {
    CountRows rows;
    for (const auto& row : model.allRunsRows()) {
        rows.emplace_back(row.label, row.value);
    }
    return rows;
}

std::vector<std::string> recentIDs(const CommandInspectorModel& model) {
    std::vector<std::string> ids;
    for (const auto& row : model.recentRunRows()) {
        ids.push_back(row.id);
    }
    return ids;
}

// The ids of the marked recent rows.
std::vector<std::string> marked(const CommandInspectorModel& model) {
    std::vector<std::string> ids;
    for (const auto& row : model.recentRunRows()) {
        if (row.isShown) {
            ids.push_back(row.id);
        }
    }
    return ids;
}

// Indexes detailRows by the kind's enum value, so this relies on every kind's row being at its own
// position, visible or not.
CommandInspectorModel::DetailRow detail(const CommandInspectorModel& model, Kind kind) {
    return model.detailRows().at(static_cast<size_t>(kind));
}

// The statistics over the real data service on a temporary database.
class InspectorStatisticsTest : public ::testing::Test {
  protected:
    // folder_ is declared first, so it exists before the service thread and defaults place their
    // files in it.
    InspectorStatisticsTest()
        : thread_(temporaryService()),
          defaults_(folder_.filePath("Korvane.conf")),
          search_(thread_, defaults_, clock_),
          inspector_(search_, clock_) {}

    std::unique_ptr<DataService> temporaryService() {
        auto database = std::make_unique<Database>(
            std::filesystem::path(folder_.filePath("history.db").toStdString()), false);
        database->openDatabase();
        return std::make_unique<DataService>(std::move(database), true);
    }

    void save(const std::vector<Recorded>& runs) {
        for (const auto& run : runs) {
            thread_.service().saveHistory(item(run));
        }
    }

    // Inspects the run `id` and waits for its load.
    void inspect(const std::string& id) {
        // Reads the run back from the database, so the inspected item carries the command exactly
        // as stored.
        const auto found = thread_.service().execute(
            "SELECT cmd, pwd, host FROM history WHERE id = ?", {DatabaseValue::fromString(id)});
        ASSERT_EQ(found.rows.size(), 1u);
        inspector_.setItem(HistoryItem(id, 1, *found.rows[0][0].textPointer(), at(baseSeconds),
                                       *found.rows[0][1].textPointer(), "S-1", "ann",
                                       *found.rows[0][2].textPointer(), 0, "", 1, "zsh"));
        // Loads run on the service thread, so each inspection waits until isLoading turns false.
        ASSERT_TRUE(eventually([&] { return !inspector_.isLoading(); }));
    }

    QTemporaryDir folder_;
    // Three hours after the runs' timestamps.
    ManualClock clock_{Clock::WallTime(std::chrono::seconds(baseSeconds + 3 * 3600))};
    ServiceThread thread_;
    UserDefaults defaults_;
    SearchViewModel search_;
    CommandInspectorModel inspector_;
};

// The inspector over a store whose answers the test gives.
class InspectorLoadTest : public ::testing::Test, protected korvane::testing::SearchTestModel {
  protected:
    // One hour after baseSeconds, which gives the "1 hour ago" under the date in DetailsTable.
    InspectorLoadTest()
        : SearchTestModel(Clock::WallTime(std::chrono::seconds(baseSeconds + 3600))),
          inspector_(std::make_unique<CommandInspectorModel>(model_, clock_)) {}

    // Three runs of "make", newest first, and their statistics.
    static CommandRuns makeRuns() {
        CommandRuns runs;
        runs.stats.runs = 3;
        runs.stats.succeeded = 2;
        runs.stats.failed = 1;
        runs.runs = {item({"R3", "make", 0, 1, "/srv/a", "host", at(baseSeconds + 300)}),
                     item({"R2", "make", 2, 1, "/srv/b", "host", at(baseSeconds + 200)}),
                     item({"R1", "make", 0, 1, "/srv/c", "host", at(baseSeconds + 100)})};
        return runs;
    }

    std::unique_ptr<CommandInspectorModel> inspector_;
};

}  // namespace

TEST_F(InspectorStatisticsTest, AllRunsTable) {
    // Five runs of one command: exit codes 0, 0, 1, 130 and none; 4000 s is no timed run and
    // neither is the interrupted one, so the average is that of 10, 20 and 5 s.
    save({{"A1", "make test", 0, 10, "/srv/a"},
          {"A2", "make test", 0, 20, "/srv/b"},
          {"A3", "make test", 1, 4000, "/srv/a"},
          {"A4", "make test", 130, 30, "/srv/a"},
          {"A5", "make test", std::nullopt, 5, "/srv/a"},
          {"B1", "ls", 0, 1},
          {"C1", "true", std::nullopt, std::nullopt, "/srv/a", "one", std::nullopt},
          {"C2", "true", std::nullopt, std::nullopt, "/srv/a", "one", std::nullopt},
          {"D1", "sleep 59", 0, 59},
          {"D2", "sleep 59", 0, 60},
          {"E1", "sleep 125", 0, 125},
          {"E2", "sleep 125", 0, 125},
          {"F1", "sleep 3600", 0, 3600, "/srv/a", "one"},
          {"F2", "sleep 3600", 0, 3600, "/srv/a", "two"}});
    struct Case {
        std::string id;
        CountRows rows;
        size_t recentRuns;
    };
    // B1 is the only run of "ls", so it shows no rows. The C runs have no exit code, duration or
    // timestamp, so only Runs appears. D's 59 and 60 s average 59.5, which reads "1m". Directories
    // and Machines appear only when the count is above one.
    const std::vector<Case> cases = {
        {"A1",
         {{"Runs", "5"},
          {"Succeeded", "2"},
          {"Failed", "1"},
          {"Interrupted", "1"},
          {"First Run", "Nov 14, 2023"},
          {"Average Duration", "12s"},
          {"Directories", "2"}},
         5},
        {"B1", {}, 0},
        {"C1", {{"Runs", "2"}}, 2},
        {"D1",
         {{"Runs", "2"},
          {"Succeeded", "2"},
          {"First Run", "Nov 14, 2023"},
          {"Average Duration", "1m"}},
         2},
        {"E1",
         {{"Runs", "2"},
          {"Succeeded", "2"},
          {"First Run", "Nov 14, 2023"},
          {"Average Duration", "2m 5s"}},
         2},
        {"F1",
         {{"Runs", "2"},
          {"Succeeded", "2"},
          {"First Run", "Nov 14, 2023"},
          {"Average Duration", "1h"},
          {"Machines", "2"}},
         2},
    };
    for (const auto& test : cases) {
        inspect(test.id);
        EXPECT_EQ(counts(inspector_), test.rows) << test.id;
        EXPECT_EQ(inspector_.recentRunRows().size(), test.recentRuns) << test.id;
    }
    // The recent runs come newest first, with the inspected one marked.
    inspect("A1");
    // All five share one timestamp, and they come out A5 to A1, the reverse of saving.
    EXPECT_EQ(recentIDs(inspector_), (std::vector<std::string>{"A5", "A4", "A3", "A2", "A1"}));
    EXPECT_EQ(marked(inspector_), std::vector<std::string>{"A1"});
}

TEST_F(InspectorStatisticsTest, LargeCountsShowTheGroupingSeparator) {
    // Inserts 12,345 runs in one statement, with ids N00001 to N12345 and timestamps rising by one
    // second each, so N00001 is the oldest.
    thread_.service().execute(R"sql(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12345)
INSERT INTO history (id, histId, cmd, timestamp, pwd, sessionId, user, host, exitCode, toPwd,
                     elapsed, shell, deleted)
SELECT printf('N%05d', i), i, 'make', 1700000000 + i, '/srv', 'S', 'ann', 'host', 0, '/srv', 1,
       'zsh', 0 FROM n)sql");
    inspect("N00001");
    ASSERT_FALSE(counts(inspector_).empty());
    EXPECT_EQ(counts(inspector_).front(), (std::pair<QString, QString>("Runs", "12,345")));
    // The recent list is capped at 20 rows, the same limit the load requests in PickingARecentRun.
    EXPECT_EQ(inspector_.recentRunRows().size(), 20u);
    EXPECT_TRUE(marked(inspector_).empty()) << "the inspected run is older than the 20 loaded";
}

TEST_F(InspectorStatisticsTest, LooksUpTheCommandAsStoredForTheRun) {
    // The stored text holds the highlight markers' text; the cleaned one reads as "x  y",
    // which is another command's text.
    save({{"M1", "x KORVANE_HIGHLIGHT_START y"},
          {"M2", "x KORVANE_HIGHLIGHT_START y"},
          {"X1", "x  y"},
          {"X2", "x  y"},
          {"X3", "x  y"}});
    inspect("M1");
    ASSERT_FALSE(counts(inspector_).empty());
    // Two runs, not three: the lookup matches the stored text of M1, so X1 to X3 do not count.
    EXPECT_EQ(counts(inspector_).front().second, "2");
    EXPECT_EQ(recentIDs(inspector_), (std::vector<std::string>{"M2", "M1"}));
}

TEST(InspectorFormatTest, Durations) {
    const std::vector<std::pair<double, QString>> averages = {
        {59.5, "1m"}, {125, "2m 5s"}, {3600, "1h"}, {0.4, "0s"}, {2.5, "3s"}};
    for (const auto& [seconds, text] : averages) {
        EXPECT_EQ(inspector_format::averageDuration(seconds), text) << seconds;
    }
    const std::vector<std::pair<int64_t, QString>> durations = {
        {0, "0s"}, {3725, "1h 2m 5s"}, {3600, "1h"}, {90000, "25h"}, {-5, "-5s"}};
    for (const auto& [seconds, text] : durations) {
        EXPECT_EQ(inspector_format::duration(seconds), text) << seconds;
    }
}

TEST_F(InspectorLoadTest, DetailsTable) {
    const std::string home = paths::userHomeDirectoryPath();
    ASSERT_FALSE(home.empty());
    struct Case {
        const char* name;
        HistoryItem run;
        // The shown rows and their values, in order.
        std::vector<std::pair<Kind, QString>> values;
    };
    const auto bare = [](std::string user, std::string host) {
        return HistoryItem("B", 1, "true", std::nullopt, "", "", std::move(user), std::move(host),
                           std::nullopt, "", std::nullopt, "");
    };
    const auto withExit = [](int64_t code) {
        return HistoryItem("E" + std::to_string(code), 1, "run", std::nullopt, "", "", "", "", code,
                           "", std::nullopt, "");
    };
    // A row shows only when it has a value. Machine joins user and host as "user@host", or shows
    // whichever one is present.
    const std::vector<Case> cases = {
        {"bare", bare("", ""), {}},
        {"user and host", bare("ann", "box"), {{Kind::machine, "ann@box"}}},
        {"user", bare("ann", ""), {{Kind::machine, "ann"}}},
        {"host", bare("", "box"), {{Kind::machine, "box"}}},
        {"every field",
         HistoryItem("F", 1, "make", at(baseSeconds), home + "/src/app", "S-9", "ann", "box", 0, "",
                     0, "zsh"),
         {{Kind::date, "Nov 14, 2023, 10:13:20\u202FPM"},
          {Kind::workingDirectory, "~/src/app"},
          {Kind::session, "S-9"},
          {Kind::machine, "ann@box"},
          {Kind::shell, "zsh"},
          {Kind::exitCode, "0"},
          {Kind::duration, "0s"}}},
        {"exit 127", withExit(127), {{Kind::exitCode, "127"}}},
        {"exit 130", withExit(130), {{Kind::exitCode, "130"}}},
        {"exit 137", withExit(137), {{Kind::exitCode, "137"}}},
        {"exit 200", withExit(200), {{Kind::exitCode, "200"}}},
    };
    for (const auto& test : cases) {
        inspector_->setItem(test.run);
        std::vector<std::pair<Kind, QString>> shown;
        for (const auto& row : inspector_->detailRows()) {
            if (row.visible) {
                shown.emplace_back(row.kind, row.value);
            }
        }
        EXPECT_EQ(shown, test.values) << test.name;
    }

    // The second lines: the age under the date, the meaning under the exit code.
    inspector_->setItem(HistoryItem("F", 1, "make", at(baseSeconds), home + "/src/app", "S-9",
                                    "ann", "box", 0, "", 0, "zsh"));
    // The inspector's clock is one hour after the run. Exit 0 shows no meaning and takes the
    // success style.
    EXPECT_EQ(detail(*inspector_, Kind::date).detail, "1 hour ago");
    EXPECT_EQ(detail(*inspector_, Kind::exitCode).detail, "");
    EXPECT_EQ(detail(*inspector_, Kind::exitCode).style, InspectorStyle::success);
    EXPECT_EQ(inspector_->filterDirectory(), QString::fromStdString(home + "/src/app"));
    EXPECT_EQ(inspector_->filterSession(), "S-9");
    // 130 is the only listed code styled tertiary; 200 has no meaning text but still takes the
    // failure style.
    const std::vector<std::tuple<int64_t, QString, InspectorStyle>> meanings = {
        {127, "Command not found", InspectorStyle::failure},
        {130, "Interrupted (⌃C)", InspectorStyle::tertiary},
        {137, "Killed", InspectorStyle::failure},
        {200, "", InspectorStyle::failure},
    };
    for (const auto& [code, meaning, style] : meanings) {
        inspector_->setItem(withExit(code));
        EXPECT_EQ(detail(*inspector_, Kind::exitCode).detail, meaning) << code;
        EXPECT_EQ(detail(*inspector_, Kind::exitCode).style, style) << code;
    }
    // Only the directory, session and machine can be selected.
    for (const auto& row : inspector_->detailRows()) {
        EXPECT_EQ(row.selectable, row.kind == Kind::workingDirectory || row.kind == Kind::session ||
                                      row.kind == Kind::machine);
    }
}

TEST_F(InspectorLoadTest, PickingARecentRun) {
    const HistoryItem inspected = makeRuns().runs.front();
    inspector_->setItem(inspected);
    // setItem asks once for runs of the inspected command, limited to 20.
    ASSERT_EQ(store_.runsRequests.size(), 1u);
    EXPECT_EQ(store_.runsRequests.front().id, "R3");
    EXPECT_EQ(store_.runsRequests.front().command, "make");
    EXPECT_EQ(store_.runsRequests.front().limit, 20);
    EXPECT_TRUE(inspector_->recentRunRows().empty()) << "nothing before the first load";
    store_.answerRuns(makeRuns());
    EXPECT_EQ(marked(*inspector_), std::vector<std::string>{"R3"});

    // The second row: Date, Session, Exit Code and every action move to it.
    QSignalSpy shown(inspector_.get(), &CommandInspectorModel::shownRunChanged);
    // pick moves the shown run among the rows already loaded and sends no request; shownRunChanged
    // fires once for the change.
    inspector_->pick("R2");
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(marked(*inspector_), std::vector<std::string>{"R2"});
    EXPECT_EQ(detail(*inspector_, Kind::date).value, "Nov 14, 2023, 10:16:40\u202FPM");
    EXPECT_EQ(detail(*inspector_, Kind::exitCode).value, "2");
    EXPECT_EQ(detail(*inspector_, Kind::workingDirectory).value, "/srv/b");
    EXPECT_EQ(inspector_->deletionIDs(), std::set<std::string>{"R2"});
    EXPECT_EQ(inspector_->notebookCommands(), std::vector<std::string>{"make"});
    EXPECT_EQ(inspector_->command(), "make");
    inspector_->pick("R2");
    EXPECT_EQ(shown.count(), 1) << "the picked run again changes nothing";
    EXPECT_TRUE(store_.runsRequests.empty()) << "a pick loads nothing";

    // The inspected run clears the pick.
    inspector_->pick("R3");
    // Picking the inspected run itself clears the pick, so pickedRun is empty again.
    EXPECT_FALSE(inspector_->pickedRun());
    EXPECT_EQ(marked(*inspector_), std::vector<std::string>{"R3"});
    EXPECT_EQ(inspector_->deletionIDs(), std::set<std::string>{"R3"});

    // Another run of the list: the pick goes at once, the statistics stay until its load ends.
    inspector_->pick("R1");
    // A new item drops the pick at once, but the old statistics and recent rows stay until its own
    // answer arrives.
    inspector_->setItem(item({"Q1", "ls", 0, 1, "/srv/q"}));
    EXPECT_FALSE(inspector_->pickedRun());
    EXPECT_EQ(inspector_->shownRun()->id(), "Q1");
    EXPECT_EQ(counts(*inspector_).front(), (std::pair<QString, QString>("Runs", "3")));
    EXPECT_EQ(recentIDs(*inspector_), (std::vector<std::string>{"R3", "R2", "R1"}));
    EXPECT_TRUE(marked(*inspector_).empty()) << "the new run is not among the old runs";
    CommandRuns two;
    two.stats.runs = 2;
    two.runs = {item({"Q2", "ls"}), item({"Q1", "ls"})};
    store_.answerRuns(two);
    EXPECT_EQ(counts(*inspector_), (CountRows{{"Runs", "2"}}));
    EXPECT_EQ(marked(*inspector_), std::vector<std::string>{"Q1"});
}

TEST_F(InspectorLoadTest, AQuickChangeStopsTheLoadAndLogsNothing) {
    const auto before = korvane::testing::loggedText();
    inspector_->setItem(item({"A", "make"}));
    inspector_->setItem(item({"B", "ls"}));
    ASSERT_EQ(store_.runsRequests.size(), 2u);
    // The next setItem requests a stop on the earlier load, and only the newest request runs on.
    EXPECT_TRUE(store_.runsRequests[0].stop.stop_requested());
    EXPECT_FALSE(store_.runsRequests[1].stop.stop_requested());
    QSignalSpy changed(inspector_.get(), &CommandInspectorModel::runStatsChanged);
    store_.answerRuns(makeRuns());  // stopped: a cancellation
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(inspector_->isLoading());
    store_.answerRuns(makeRuns());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(korvane::testing::loggedText(), before);

    // An answer for a run no longer inspected never counts: a success that the stop came too
    // late for, or a failure.
    inspector_->setItem(item({"C", "pwd"}));
    inspector_->setItem(item({"D", "id"}));
    inspector_->setItem(item({"E", "date"}));
    // Default stop tokens never report a stop, so these two answers look like loads that were not
    // cancelled; both must still be ignored because their runs are no longer inspected.
    store_.runsRequests[0].stop = std::stop_token();
    store_.runsRequests[1].stop = std::stop_token();
    store_.answerRuns(makeRuns());
    store_.answerRuns(std::nullopt);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(counts(*inspector_).front().second, "3");
    EXPECT_EQ(korvane::testing::loggedText(), before);
}

TEST_F(InspectorLoadTest, AFailedLoadLogsOnceAndHidesBothSections) {
    inspector_->setItem(makeRuns().runs.front());
    store_.answerRuns(makeRuns());
    ASSERT_FALSE(inspector_->allRunsRows().empty());
    inspector_->setItem(item({"Q1", "ls", 0, 1, "/srv/q"}));
    // A failed answer for the new run clears both sections and the statistics; the earlier rows
    // for R3 do not linger.
    store_.answerRuns(std::nullopt, "disk I/O error");
    EXPECT_TRUE(inspector_->allRunsRows().empty());
    EXPECT_TRUE(inspector_->recentRunRows().empty());
    EXPECT_FALSE(inspector_->stats());
    // Details and the actions need no database.
    EXPECT_TRUE(detail(*inspector_, Kind::workingDirectory).visible);
    EXPECT_EQ(inspector_->deletionIDs(), std::set<std::string>{"Q1"});
    const auto logged = korvane::testing::loggedText();
    const std::string line = "failed to load the details of a command: disk I/O error";
    const auto first = logged.find(line);
    ASSERT_NE(first, std::string::npos);
    // The failure is logged exactly once, since no second match follows the first.
    EXPECT_EQ(logged.find(line, first + 1), std::string::npos);
}

TEST_F(InspectorLoadTest, AnAnswerAfterTheInspectorIsGoneIsDropped) {
    inspector_->setItem(item({"A", "make"}));
    // Destroying the inspector requests a stop on its pending load, and the answer that comes
    // after must be dropped without touching it.
    inspector_.reset();
    ASSERT_EQ(store_.runsRequests.size(), 1u);
    EXPECT_TRUE(store_.runsRequests.front().stop.stop_requested());
    store_.answerRuns(makeRuns());
}
