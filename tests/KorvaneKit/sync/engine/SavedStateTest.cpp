/*
 * Checks how a sync engine keeps its cloud state: a save writes the state's JSON as one line of
 * Base64 under the settings key "icloud.stateSerializations", a load reads it back, and the next
 * engine built starts from it. Each test makes engines through the shared fixture and checks the
 * results through its data service, the engine log and the configuration last built. A stored
 * value that is missing, not strict Base64, or not a state leaves the configuration without state
 * and adds one log line. The tests also cover a refused save, two threads using the engine first
 * at once, and the automatic-sync switch.
 */
#include <gtest/gtest.h>

#include <thread>

#include "KorvaneKit/sync/engine/Base64.h"
#include "SyncEngineTestSupport.h"

namespace korvane {
namespace {

using SavedStateTest = testing::SyncEngineTest;

// Every part of the state is filled, with one change in each zone, so a round trip that dropped
// any field would fail the equality checks.
cloud::StateSerialization sampleState() {
    cloud::StateSerialization state;
    state.account = "account-1";
    state.device = {"device-1", "abcd", "/container"};
    state.databaseToken = 42;
    state.zoneTokens["org.korvane.history.v2"] = 7;
    state.pendingRecordZoneChanges = {
        cloud::PendingRecordZoneChange::save({"history-a", KorvaneSyncEngine::zoneID()}),
        cloud::PendingRecordZoneChange::remove({"b", KorvaneSyncEngine::oldZoneID()})};
    state.pendingDatabaseChanges = {
        cloud::PendingDatabaseChange::remove(KorvaneSyncEngine::oldZoneID())};
    return state;
}

TEST_F(SavedStateTest, SavingThenLoadingGivesTheSameStateStoredAsOneLineOfBase64) {
    auto engine = makeEngine();
    engine->saveStateSerialization(sampleState());

    EXPECT_EQ(engine->loadStateSerialization(), sampleState());
    const auto stored = dataService->getSettingText("icloud.stateSerializations");
    ASSERT_TRUE(stored);
    // One line means no carriage return, line feed or space anywhere in the stored text.
    EXPECT_EQ(stored->find_first_of("\r\n "), std::string::npos);
    EXPECT_EQ(decodeBase64(*stored), sampleState().toJSON());

    // A new engine resumes from what was saved.
    auto next = makeEngine();
    // After this call, builtConfiguration holds the configuration the cloud engine was built with,
    // including the state it resumes from.
    next->syncEngine();
    ASSERT_TRUE(builtConfiguration);
    EXPECT_EQ(builtConfiguration->stateSerialization, sampleState());
}

TEST_F(SavedStateTest, AnUnusableStoredStateIsLoggedAndTheEngineStartsWithout) {
    struct Case {
        std::optional<std::string> stored;
        std::string line;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "database does not have icloud.stateSerializations"},
        {"not base64!", "<private> not a data"},
        // Base64 with white space or without its padding is not taken either.
        {encodeBase64(sampleState().toJSON()) + "\n", "<private> not a data"},
        {"eyI", "<private> not a data"},
        {encodeBase64(R"({"pending":[]})"), "failed to decode <private> as cksyncengine state. "},
    };
    for (const auto& test : cases) {
        // Failures are labelled with the stored text, or "(none)" for the case with nothing
        // stored.
        SCOPED_TRACE(test.stored.value_or("(none)"));
        // Clearing the settings first keeps one case's stored value from reaching the next.
        dataService->execute("DELETE FROM settings");
        if (test.stored) {
            dataService->saveSettingText("icloud.stateSerializations", *test.stored);
        }
        // The log builds up across cases, so counting before and after asks for exactly one new
        // matching line per case.
        const size_t before = testing::occurrences(engineLog(), test.line);
        auto engine = makeEngine();
        engine->syncEngine();
        ASSERT_TRUE(builtConfiguration);
        EXPECT_EQ(builtConfiguration->stateSerialization, std::nullopt);
        EXPECT_EQ(testing::occurrences(engineLog(), test.line), before + 1) << engineLog();
    }
}

TEST_F(SavedStateTest, AFailedSaveIsLoggedAsTheApplicationsAndKeepsTheStoredState) {
    auto engine = makeEngine();
    engine->saveStateSerialization(sampleState());
    const auto before = dataService->getSettingText("icloud.stateSerializations");
    // The trigger aborts every insert into settings, so the next save fails and the earlier stored
    // value must survive.
    dataService->execute(
        "CREATE TRIGGER refuseInsert BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'no'); "
        "END");

    engine->saveStateSerialization(cloud::StateSerialization{});

    EXPECT_EQ(dataService->getSettingText("icloud.stateSerializations"), before);
    // The failure must appear once, on a line tagged ":Application] ".
    EXPECT_EQ(testing::occurrences(engineLog(), ":Application] "), 1u) << engineLog();
    EXPECT_EQ(testing::occurrences(engineLog(), "failed to save serialization state. "), 1u);
}

TEST_F(SavedStateTest, ConcurrentFirstUsesShareOneCloudEngine) {
    auto engine = makeEngine();
    cloud::SyncEngine* first = nullptr;
    cloud::SyncEngine* second = nullptr;
    {
        // Both threads call syncEngine() at the same time; the jthreads join at the closing brace,
        // so both pointers are set before the checks.
        std::jthread a([&] { first = &engine->syncEngine(); });
        std::jthread b([&] { second = &engine->syncEngine(); });
    }
    EXPECT_EQ(first, second);
    EXPECT_EQ(&engine->syncEngine(), first);
    // A single build in total shows the racing calls did not each build their own cloud engine.
    EXPECT_EQ(enginesBuilt, 1);
}

TEST_F(SavedStateTest, TheEngineIsBuiltAtConstructionAndDestroyedWithItsOwner) {
    auto engine = makeEngine();
    // Even when the owner is destroyed at once, exactly one build must be counted.
    engine.reset();
    // The construction job ran before the owner went, and nothing outlived it.
    EXPECT_EQ(enginesBuilt, 1);
}

TEST_F(SavedStateTest, WithoutAutomaticSyncNothingIsFetchedOrSentOnItsOwn) {
    signIn();
    auto other = cloud.connect("shared");
    insertRows(3);
    {
        // Passing false turns automatic sync off, which the built configuration confirms below.
        auto engine = makeEngine(false);
        engine->populateChanges();
        auto& platform = engine->syncEngine();
        ASSERT_FALSE(builtConfiguration->automaticallySync);
        EXPECT_EQ(platform.state().pendingRecordZoneChanges().size(), 3u);

        // Fetching on request sends nothing; the changes wait for an explicit send.
        clock.advance(std::chrono::hours(2));
        platform.fetchChanges();
        ASSERT_TRUE(other->account());
        // The second connection acts as another device and reads what reached the shared zone.
        other->saveZone(KorvaneSyncEngine::zoneID(), "other-device");
        EXPECT_TRUE(other->fetchZoneChanges(KorvaneSyncEngine::zoneID(), 0, 100, "other-device")
                        .modifications.empty());
        EXPECT_EQ(platform.state().pendingRecordZoneChanges().size(), 3u);

        platform.sendChanges();
        const auto page =
            other->fetchZoneChanges(KorvaneSyncEngine::zoneID(), 0, 100, "other-device");
        ASSERT_EQ(page.modifications.size(), 3u);
        EXPECT_EQ(page.modifications[0].recordType, "history_encrypted");
        // The first record received is row-0003's, with its values only in the sealed part.
        EXPECT_EQ(page.modifications[0].recordID, storedID(newZone("row-0003")));
        EXPECT_EQ(page.modifications[0].plainValues, "");
        EXPECT_NE(page.modifications[0].sealedValues, "");
        EXPECT_TRUE(platform.state().pendingRecordZoneChanges().empty());
    }
    // An engine made with true shows that the flag follows makeEngine's argument.
    auto automatic = makeEngine(true);
    automatic->syncEngine();
    EXPECT_TRUE(builtConfiguration->automaticallySync);
}

}  // namespace
}  // namespace korvane
