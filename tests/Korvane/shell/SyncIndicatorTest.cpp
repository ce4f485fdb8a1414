/*
 * Tests the sync indicator's text and its idle state. syncActivityToolTip builds "Uploaded X out
 * of Y total" from a total and a not-uploaded count in a given locale. SyncIndicator over a fresh
 * WindowModel shows nothing while no upload or download runs.
 */
#include "Korvane/shell/views/SyncIndicator.h"

#include <gtest/gtest.h>

#include "Korvane/shell/SyncActivityText.h"
#include "KorvaneKit/storage/DataService.h"

using namespace korvane;

TEST(SyncIndicator, ToolTipCountsInTheUsersLocale) {
    struct Case {
        std::optional<int64_t> total;
        std::optional<int64_t> notUploaded;
        const char* locale;
        const char* expected;
    };
    // Uploaded is total minus notUploaded: 120 − 20 = 100, and 1,234,567 − 1,000,000 = 234,567. If
    // either count is missing, the text is "Fetching changes". The locale picks the group
    // separator: a comma for en_US, a period for de_DE.
    const std::vector<Case> cases = {
        {120, 20, "en_US", "Uploaded 100 out of 120 total"},
        {std::nullopt, std::nullopt, "en_US", "Fetching changes"},
        {120, std::nullopt, "en_US", "Fetching changes"},
        {std::nullopt, 20, "en_US", "Fetching changes"},
        {1'234'567, 1'000'000, "en_US", "Uploaded 234,567 out of 1,234,567 total"},
        {1'234'567, 1'000'000, "de_DE", "Uploaded 234.567 out of 1.234.567 total"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(syncActivityToolTip(test.total, test.notUploaded, QLocale(test.locale)),
                  test.expected);
    }
}

TEST(SyncIndicator, EmptyWhileThereIsNoActivity) {
    ManualClock clock;
    ServiceThread thread(std::make_unique<DataService>());
    UserDefaults defaults(QString::fromStdString(std::getenv("XDG_CONFIG_HOME")) +
                          "/korvane/sync.conf");
    WindowModel model(thread, defaults, nullptr, clock);
    SyncIndicator indicator(model);
    // The indicator is shown so that busyIndicator()->isVisible() reflects the busy indicator's
    // own state.
    indicator.show();
    EXPECT_FALSE(model.isUploadDownloadActivity());
    EXPECT_FALSE(indicator.busyIndicator()->isVisible());
    EXPECT_TRUE(indicator.toolTip().isEmpty());
    // The busy indicator carries its accessible name even while it is hidden.
    EXPECT_EQ(indicator.busyIndicator()->accessibleName(), "Sync activity");
}
