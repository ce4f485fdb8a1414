#include "Korvane/shell/ApplicationModel.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "Korvane/history/HistoryDeleter.h"
#include "Korvane/history/SearchViewModel.h"
#include "Korvane/preferences/FindSecretsViewModel.h"
#include "Korvane/support/UserDefaults.h"
#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/platform/ProcessNotification.h"
#include "KorvaneKit/storage/DatabaseError.h"
#include "main/GuiTestSupport.h"
#include "support/HistoryRow.h"
#include "support/Process.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;

TEST(ApplicationModel, FailingStatisticsConnectionSharesTheMainOne) {
    ApplicationModel model(
        [] { return std::make_unique<DataService>(); },
        []() -> std::unique_ptr<DataService> { throw std::runtime_error("no second connection"); });
    EXPECT_TRUE(model.sharesAnalytics());
    EXPECT_EQ(&model.analytics(), &model.dataService());
    EXPECT_EQ(model.insightsServices(), std::vector<ServiceThread*>{&model.dataService()});
    EXPECT_EQ(model.analytics().service().getTotalHistoryCount(), 0);
    // The statistics' temporary tables stay in memory on the shared connection too (2: memory).
    const auto tempStore = model.analytics().service().execute("PRAGMA temp_store");
    ASSERT_EQ(tempStore.rows.size(), 1U);
    EXPECT_EQ(tempStore.rows[0][0].number(), 2);
    EXPECT_NE(korvane::testing::loggedText().find(
                  "failed to open the analytics connection, sharing the main one. no second "
                  "connection"),
              std::string::npos);

    ApplicationModel two;
    EXPECT_FALSE(two.sharesAnalytics());
    EXPECT_EQ(two.insightsServices().size(), 2U);
}

// The statistics show stored commands (the failing and slow ones, the corrections): once some
// are deleted, whichever way, no snapshot that was read before keeps showing them, and the
// next look at the statistics reads them anew rather than reusing a snapshot under its age.
TEST(ApplicationModel, StatisticsForgetDeletedCommandsWhoeverDeletedThem) {
    struct Case {
        const char* name;
        std::function<void(ApplicationModel&, const std::vector<std::string>& ids)> deleteRuns;
    };
    const auto throughHistory = [](bool everyRun) {
        return [everyRun](ApplicationModel& model, const std::vector<std::string>& ids) {
            korvane::testing::TemporaryDirectory folder;
            UserDefaults defaults(QString::fromStdString((folder / "Korvane.conf").string()));
            SearchViewModel search(model.dataService(), defaults);
            HistoryDeleter deleter(model.dataService(), search);
            // As the list shows them: every run of a command goes by the loaded rows.
            bool searched = false;
            search.runSearch([&] { searched = true; });
            ASSERT_TRUE(korvane::testing::eventually([&] { return searched; }));
            bool done = false;
            // Grouped, one run stands for all of its command's.
            deleter.deleteRuns(everyRun ? std::set<std::string>{ids.front()}
                                        : std::set<std::string>(ids.begin(), ids.end()),
                               everyRun, [&] { done = true; });
            ASSERT_TRUE(korvane::testing::eventually([&] { return done; }));
        };
    };
    const Case cases[] = {
        {"secret finder",
         [](ApplicationModel& model, const std::vector<std::string>&) {
             FindSecretsViewModel finder(model.dataService());
             finder.scan();
             ASSERT_TRUE(korvane::testing::eventually([&] { return !finder.isScanning(); }));
             ASSERT_EQ(finder.rowCount(), 1);
             finder.requestDeletion();
             finder.confirmDeletion();
             ASSERT_TRUE(korvane::testing::eventually(
                 [&] { return finder.rowCount() == 0 && !finder.isDeleting(); }));
         }},
        // The History list and the inspector's Delete from History.
        {"history runs", throughHistory(false)},
        {"history grouped", throughHistory(true)},
        {"fetched from another machine",
         [](ApplicationModel&, const std::vector<std::string>& ids) {
             // As the agent does: tombstoned in its own process, then announced.
             const auto agent = std::make_unique<DataService>();
             agent->applyFetchedHistory({}, ids);
             ProcessNotification::post(ProcessNotification::historyDeletionsFetched());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        korvane::testing::TemporaryContainer container;
        ApplicationModel model;
        const int64_t hourAgo = static_cast<int64_t>(std::time(nullptr)) - 3600;
        const std::string secret = "mysql -u root -pswordfish db";
        std::vector<std::string> ids;
        for (int run = 0; run < 3; ++run) {
            ids.push_back("0" + std::to_string(run));
            korvane::testing::insertRow(model.dataService().service(), {.id = ids.back(),
                                                                        .histId = run,
                                                                        .cmd = secret,
                                                                        .timestamp = hourAgo + run,
                                                                        .exitCode = 1});
        }
        korvane::testing::insertRow(
            model.dataService().service(),
            {.id = "10", .histId = 10, .cmd = "make", .timestamp = hourAgo, .exitCode = 2});
        const auto failing = [&] {
            std::vector<std::string> commands;
            if (const auto snapshot = model.insights().snapshot(InsightsPeriod::last90Days);
                snapshot && snapshot->mostFailed) {
                for (const FailedCommand& failed : *snapshot->mostFailed) {
                    commands.push_back(failed.command);
                }
            }
            return commands;
        };
        bool loaded = false;
        model.insights().refresh(InsightsPeriod::last90Days, 300, [&] { loaded = true; });
        ASSERT_TRUE(korvane::testing::eventually([&] { return loaded; }));
        ASSERT_EQ(failing(), (std::vector<std::string>{secret, "make"}));

        c.deleteRuns(model, ids);

        EXPECT_TRUE(korvane::testing::eventually([&] { return failing().empty(); }))
            << "awaited: the snapshot read before the deletion dropped";
        loaded = false;
        model.insights().refresh(InsightsPeriod::last90Days, 300, [&] { loaded = true; });
        ASSERT_TRUE(korvane::testing::eventually([&] { return loaded; }));
        EXPECT_EQ(failing(), std::vector<std::string>{"make"});
    }
}

namespace {

// The nice value of the thread that runs `service`'s jobs.
int niceOfThread(ServiceThread& service) {
    std::optional<int> nice;
    QObject receiver;
    service.run<int>(
        &receiver, {},
        [](DataService&, std::stop_token) {
            return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
        },
        [&](JobResult<int> result) { nice = result.value; });
    EXPECT_TRUE(korvane::testing::eventually([&] { return nice.has_value(); }));
    return nice.value_or(-100);
}

}  // namespace

// The statistics statements keep their cores busy for seconds; their threads give way to the
// GUI thread, which has each result to show as it comes. The main connection's thread, which
// answers the history list, does not, nor does a statistics connection that is the main one.
TEST(ApplicationModel, StatisticsThreadsGiveWayToTheGuiThread) {
    korvane::testing::TemporaryContainer container;
    const int gui = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    ApplicationModel two;
    ASSERT_EQ(two.insightsServices().size(), 2U);
    for (ServiceThread* statistics : two.insightsServices()) {
        EXPECT_GT(niceOfThread(*statistics), gui);
    }
    EXPECT_EQ(niceOfThread(two.dataService()), gui);

    ApplicationModel shared(
        [] { return std::make_unique<DataService>(); },
        []() -> std::unique_ptr<DataService> { throw std::runtime_error("no second connection"); });
    EXPECT_EQ(niceOfThread(shared.dataService()), gui);
}
