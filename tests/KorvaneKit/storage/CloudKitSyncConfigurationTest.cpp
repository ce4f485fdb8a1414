/*
 * Checks how DataService stores a CloudKitSyncConfiguration as JSON text in one settings row. A
 * missing row reads as the all-off default and creates no row. Stored text either decodes or makes
 * the read throw ApplicationError. Reads never rewrite the row. Saves write compact JSON that
 * reads back equal. Tests reach the raw row through the setting-text calls, using the
 * configuration's own key.
 */
#include "KorvaneKit/storage/CloudKitSyncConfiguration.h"

#include <gtest/gtest.h>

#include "KorvaneKit/storage/ApplicationError.h"
#include "KorvaneKit/storage/DataService.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using korvane::testing::TemporaryContainer;

namespace {

// Built once so every test reads and overwrites the very row the configuration uses.
const std::string key(CloudKitSyncConfiguration::settingsKey);

}  // namespace

TEST(CloudKitSyncConfiguration, MissingKeyReadsAllOffAndCreatesNoRow) {
    TemporaryContainer container;
    DataService service;
    // A default-constructed configuration has every flag off.
    EXPECT_EQ(service.getCloudKitSyncConfiguration(), CloudKitSyncConfiguration{});
    EXPECT_FALSE(service.getSettingText(key).has_value());
}

TEST(CloudKitSyncConfiguration, StoredTextsReadOrFail) {
    struct Case {
        const char* stored;
        std::optional<CloudKitSyncConfiguration> expected;  // nothing: a decoding error
    };
    // Decoding needs all three keys, with exact-case names and JSON boolean values; a number, a
    // string or a missing key fails. The last case shows that key order is free and that unknown
    // keys are ignored.
    const Case cases[] = {
        {R"({"enabled":true,"syncNotebooks":false,"syncAllHistory":false})",
         CloudKitSyncConfiguration{.enabled = true}},
        {R"({"enabled":true,"syncNotebooks":false})", std::nullopt},
        {R"({"syncNotebooks":false,"syncAllHistory":false})", std::nullopt},
        {"", std::nullopt},
        {"[true,false,false]", std::nullopt},
        {"not json", std::nullopt},
        {R"({"enabled":1,"syncNotebooks":false,"syncAllHistory":false})", std::nullopt},
        {R"({"enabled":"true","syncNotebooks":false,"syncAllHistory":false})", std::nullopt},
        {R"({"Enabled":true,"syncNotebooks":false,"syncAllHistory":false})", std::nullopt},
        {R"({"syncAllHistory":true,"future":[1],"enabled":false,"syncNotebooks":true})",
         CloudKitSyncConfiguration{.syncNotebooks = true, .syncAllHistory = true}},
    };
    TemporaryContainer container;
    DataService service;
    // One service serves every case, so each save overwrites the row the previous case left.
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored);
        service.saveSettingText(key, stored);
        if (expected) {
            EXPECT_EQ(service.getCloudKitSyncConfiguration(), *expected);
        } else {
            EXPECT_THROW(service.getCloudKitSyncConfiguration(), ApplicationError);
        }
        EXPECT_EQ(service.getSettingText(key), stored) << "a read never writes back";
    }
}

TEST(CloudKitSyncConfiguration, SavedConfigurationReadsBackAsCompactJson) {
    TemporaryContainer container;
    DataService service;
    for (const bool enabled : {true, false}) {
        const CloudKitSyncConfiguration configuration{.enabled = enabled};
        service.saveCloudKitSyncConfiguration(configuration);
        EXPECT_EQ(service.getCloudKitSyncConfiguration(), configuration);
        // No space anywhere in the stored text shows the JSON is written compactly.
        EXPECT_EQ(service.getSettingText(key).value().find(' '), std::string::npos);
    }
    // The loop ends by saving enabled = false, which equals the default, so a fresh service on the
    // same container reads the default too.
    DataService other;
    EXPECT_EQ(other.getCloudKitSyncConfiguration(), CloudKitSyncConfiguration{});
}
