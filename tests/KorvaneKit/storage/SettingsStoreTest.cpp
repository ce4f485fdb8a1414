#include <gtest/gtest.h>

#include "KorvaneKit/storage/DataService.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using korvane::testing::TemporaryContainer;

TEST(SettingsStore, EachKeyHoldsOneTypedValue) {
    TemporaryContainer container;
    DataService service;
    service.saveSettingNumber("k", 5);
    EXPECT_EQ(service.getSettingInteger("k"), 5);
    EXPECT_FALSE(service.getSettingReal("k"));
    EXPECT_FALSE(service.getSettingText("k"));

    service.saveSettingText("k", "x");
    EXPECT_FALSE(service.getSettingNumber("k"));
    EXPECT_EQ(service.getSettingText("k"), "x");

    service.saveSettingReal("r", 1.5);
    EXPECT_EQ(service.getSettingReal("r"), 1.5);
    EXPECT_FALSE(service.getSettingText("missing"));
}

TEST(SettingsStore, RedactionSwitchIsOnUnlessZeroAndCachedPerService) {
    TemporaryContainer container;
    const std::pair<std::optional<int64_t>, bool> cases[] = {
        {std::nullopt, true}, {0, false}, {1, true}, {-1, true}, {7, true}};
    for (const auto& [stored, enabled] : cases) {
        DataService writer;
        writer.execute("DELETE FROM settings WHERE key = 'redact-secrets'");
        if (stored) {
            writer.saveSettingNumber("redact-secrets", *stored);
        }
        DataService reader;
        EXPECT_EQ(reader.getRedactSecretsEnabled(), enabled) << stored.value_or(-99);
    }

    DataService service;
    service.saveRedactSecretsEnabled(false);
    // A text under the key reads as not set, so a fresh service redacts; this one keeps its
    // cached value without reading the table again.
    service.saveSettingText("redact-secrets", "off");
    EXPECT_FALSE(service.getRedactSecretsEnabled());
    EXPECT_TRUE(DataService().getRedactSecretsEnabled());
}

TEST(SettingsStore, ExcludeExpressionTextDefaultsToEmpty) {
    TemporaryContainer container;
    DataService service;
    EXPECT_EQ(service.getHistoryExcludeExpression(), "");
    service.execute("INSERT INTO settings (key, number) VALUES ('history-exclude-expression', 1)");
    EXPECT_EQ(service.getHistoryExcludeExpression(), "");
    service.saveHistoryExcludeExpression("^ls");
    EXPECT_EQ(service.getHistoryExcludeExpression(), "^ls");
}

// The key is made once, by the first service that needs it; every later service of the
// database reads that one, also one that may not write, and so derives the same identifiers.
TEST(SettingsStore, DerivedIdentifierKeyIsMadeOnceAndReadByEveryService) {
    TemporaryContainer container;
    const std::string id = DataService().derivedHistoryID("base", "make test");
    const auto key = DataService().getSettingText("history.derivedIDKey");
    ASSERT_TRUE(key);
    EXPECT_EQ(DataService().derivedHistoryID("base", "make test"), id);
    EXPECT_EQ(DataService::readOnly()->derivedHistoryID("base", "make test"), id);
    EXPECT_EQ(DataService().getSettingText("history.derivedIDKey"), key);
}
