#include "Korvane/shell/ApplicationModel.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/storage/DatabaseError.h"
#include "main/GuiTestSupport.h"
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
    EXPECT_NE(korvane::testing::loggedText().find(
                  "failed to open the analytics connection, sharing the main one. no second "
                  "connection"),
              std::string::npos);

    ApplicationModel two;
    EXPECT_FALSE(two.sharesAnalytics());
    EXPECT_EQ(two.insightsServices().size(), 2U);
}

TEST(ApplicationModel, KorvaneEndsWhenItsDatabaseCannotBeOpened) {
    korvane::testing::TemporaryDirectory container;
    // A folder where the database file belongs.
    std::filesystem::create_directories(container / "Korvane" / "db.sqlite");
    const auto result = korvane::testing::runProcess(
        {korvane::testing::builtProgram("korvane").string()},
        {.environment = {{"KORVANE_CONTAINER", container.path().string()},
                         {"QT_QPA_PLATFORM", "offscreen"}}});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.standardError.starts_with("cannot initialize data service. "))
        << result.standardError;
}
