/*
 * Exercises a sync engine against real stores: encrypted values must never reach the store's files
 * in readable form, a tampered sealed value must not be delivered, automatic sync must fetch at
 * start, on the change signal and on a timer, and plain legacy records and zone deletions must
 * come through whole. Each test builds a ManualClock and an InMemoryCloud and hands both to a
 * Machine. It names a store with useBackend, starts an engine and then waits on the delegate's log
 * lines. A second connection to the same named store, writing as "other-device", plays the other
 * machine whose changes the engine must fetch.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "EngineTestSupport.h"
#include "KorvaneKit/platform/cloud/SqliteStore.h"

namespace korvane::cloud {
namespace {

using namespace std::chrono_literals;
using testing::historyZone;
using testing::Machine;

// Reads the whole file as raw bytes, with no newline translation; a file that cannot be opened
// yields an empty string.
std::string contents(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

TEST(SyncEngineStoreTest, EncryptedValuesLeaveNoTraceInTheStoreAndAChangedByteIsNotDelivered) {
    ManualClock clock;
    InMemoryCloud cloud(clock);
    korvane::testing::TemporaryDirectory storeFolder;
    const auto file = storeFolder.path() / "cloud.sqlite";
    // The secret carries a distinctive substring that is searched for later in every file of the
    // store's folder.
    const std::string secret = "mysql --password=hunter2-known-text";
    Machine machine(cloud, clock);
    // The engine asks the delegate for a record's contents when it sends a pending save; putting
    // the secret in encryptedValues means it is sealed before it is stored.
    machine.delegate.provide = [&](const RecordID& id) {
        return Record{.recordType = "history_encrypted",
                      .recordID = id,
                      .encryptedValues = {{"cmd", secret}, {"exitCode", int64_t{0}}}};
    };
    // The "sqlite:" prefix backs the engine with a SQLite file inside the temporary folder, so its
    // bytes on disk can be inspected.
    machine.useBackend("sqlite:" + file.string());
    auto engine = machine.start(false);
    ASSERT_TRUE(machine.delegate.waitFor("accountChange signIn"));
    const RecordID id{"history-1", historyZone};
    // The zone save is queued ahead of the record save so the zone exists when the record is
    // written.
    engine->state().add({PendingDatabaseChange::save(historyZone)});
    engine->state().add({PendingRecordZoneChange::save(id)});
    // sendChanges finishes before it returns, so the log can be checked on the next line.
    engine->sendChanges();
    ASSERT_EQ(machine.delegate.logOf({"sentRecord"}).back(),
              "sentRecordZoneChanges saved=1 failedSaves=0 deleted=0 failedDeletes=0");

    // Every file in the folder is scanned, not only the database, since SQLite may write journal
    // or WAL files beside it.
    for (const auto& entry : std::filesystem::directory_iterator(storeFolder.path())) {
        EXPECT_EQ(contents(entry.path()).find("hunter2"), std::string::npos) << entry.path();
    }

    // Another device writes the record back once with one byte changed, once unchanged.
    SqliteStore store(file);
    // Reads the stored record straight from the store, bypassing the engine, to get its sealed
    // bytes and change tag.
    auto stored = store.fetchZoneChanges(historyZone, 0, 10, "someone").modifications.at(0);
    const std::string original = stored.sealedValues;
    // The tampered copy is written first and the unchanged copy second, so the second delivery
    // shows that the first was withheld only because of the byte change.
    for (const bool flip : {true, false}) {
        auto sealed = original;
        if (flip) {
            // XOR with 0x01 flips the lowest bit of the middle byte: for 200 sealed bytes, byte
            // 100 changes.
            sealed[sealed.size() / 2] = static_cast<char>(sealed[sealed.size() / 2] ^ 0x01);
        }
        const auto saved = store.saveRecords({RecordSave{.recordType = stored.recordType,
                                                         .recordID = stored.recordID,
                                                         .sealedValues = sealed,
                                                         .changeTag = stored.changeTag}},
                                             "other-device");
        // Keeping the record the store returned gives the next save the current change tag.
        stored = std::get<StoredRecord>(saved.at(0));
        // Clearing the log leaves only this fetch's events to inspect.
        machine.delegate.clear();
        engine->fetchChanges();
        const auto delivered = machine.delegate.logOf({"fetchedRecordZoneChanges"});
        if (flip) {
            // The tampered record fails to open and is not delivered, yet the engine keeps
            // fetching, as the next pass shows.
            EXPECT_TRUE(delivered.empty());
        } else {
            EXPECT_EQ(delivered, std::vector<std::string>{
                                     "fetchedRecordZoneChanges modifications=1 deletions=0"});
        }
    }
}

TEST(SyncEngineStoreTest, AutomaticSyncFetchesAtStartOnTheChangeSignalAndEveryTenMinutes) {
    ManualClock clock;
    InMemoryCloud cloud(clock);
    Machine machine(cloud, clock);
    // "memory:shared" names an in-memory store that cloud.connect("shared") also reaches.
    machine.useBackend("memory:shared");
    auto engine = machine.start(true);
    // With start(true) the engine fetches by itself at start, with no fetchChanges call.
    ASSERT_TRUE(machine.delegate.waitFor("didFetchChanges"));

    const auto account = *cloud.connect("shared")->account();
    std::string problem;
    // The key is loaded from the machine's config directory so this test can seal a record the
    // same way another device would.
    const auto key =
        loadAccountKey(machine.configDirectory(), account.identifier, account.keyCheck, problem);
    ASSERT_TRUE(key) << problem;
    auto other = cloud.connect("shared");
    other->saveZone(historyZone, "other-device");
    const RecordID id{"history-9", historyZone};
    // The seal is given the account identifier, record type and record ID along with the values.
    other->saveRecords({RecordSave{.recordType = "history_encrypted",
                                   .recordID = id,
                                   .sealedValues = key->seal({{"cmd", "ls"}}, account.identifier,
                                                             "history_encrypted", id)}},
                       "other-device");
    // No fetchChanges call is made: the save through the other connection signals the engine, and
    // that signal starts the fetch.
    ASSERT_TRUE(machine.delegate.waitFor("fetchedRecordZoneChanges modifications=1 deletions=0"));

    // Let the fetches the signals started settle, then only the clock starts the next one.
    std::this_thread::sleep_for(20ms);
    const auto fetches = machine.delegate.logOf({"didFetchChanges"}).size();
    clock.advance(SyncEngine::fetchInterval - 1s);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(machine.delegate.logOf({"didFetchChanges"}).size(), fetches);
    clock.advance(1s);
    // waitFor with a count waits until that many matching lines are in the log.
    EXPECT_TRUE(machine.delegate.waitFor("didFetchChanges", fetches + 1));
}

TEST(SyncEngineStoreTest, AnInterruptedAccountCreationStartsOverAndKeepsEveryKeyFile) {
    ManualClock clock;
    InMemoryCloud cloud(clock);
    Machine machine(cloud, clock);
    // A key file left by a machine that stopped before it created the account.
    const auto leftover = keyFilePath(machine.configDirectory(), "LEFTOVER");
    // The key file is written before the store has any account, as a machine that stopped partway
    // would leave it.
    ASSERT_TRUE(createKeyFile(machine.configDirectory(), "LEFTOVER", AccountKey::generate()));
    // The write time is recorded to show later that the leftover file was not rewritten.
    const auto before = std::filesystem::last_write_time(leftover);
    // "memory:empty" has no account, so the engine must create one.
    machine.useBackend("memory:empty");
    auto engine = machine.start(false);
    ASSERT_TRUE(machine.delegate.waitFor("accountChange signIn"));
    const auto account = cloud.connect("empty")->account();
    ASSERT_TRUE(account);
    // The new account gets its own identifier, the leftover file is left untouched, and a key file
    // exists for the new account.
    EXPECT_NE(account->identifier, "LEFTOVER");
    EXPECT_EQ(std::filesystem::last_write_time(leftover), before);
    EXPECT_TRUE(
        std::filesystem::exists(keyFilePath(machine.configDirectory(), account->identifier)));
}

TEST(SyncEngineStoreTest, DeliversLegacyPlainRecordsAndZoneDeletionsWithTheirReason) {
    ManualClock clock;
    InMemoryCloud cloud(clock);
    Machine machine(cloud, clock);
    machine.useBackend("memory:shared");
    auto engine = machine.start(false);
    ASSERT_TRUE(machine.delegate.waitFor("accountChange signIn"));
    auto other = cloud.connect("shared");
    // The legacy zone "history" is a different zone from historyZone.
    const RecordZoneID legacyZone{"history"};
    other->saveZone(legacyZone, "other-device");
    other->saveZone(historyZone, "other-device");
    // The first fetch takes in both zones, so the second fetch reports only the record and the
    // zone removal that follow.
    engine->fetchChanges();
    // The legacy record carries plainValues encoded directly and no sealed values.
    other->saveRecords({RecordSave{.recordType = "history",
                                   .recordID = RecordID{"ABC", legacyZone},
                                   .plainValues = encodeValues(
                                       {{"cmd", std::string("ls")}, {"timestamp", int64_t{7}}})}},
                       "other-device");
    // Removing the zone with a reason is what the engine must pass on in the database deletion.
    other->removeZone(historyZone, ZoneDeletionReason::encryptedDataReset);
    machine.delegate.clear();
    engine->fetchChanges();

    const auto events = machine.delegate.events();
    // Events follow the order willFetchChanges, fetchedDatabaseChanges,
    // willFetchRecordZoneChanges, fetchedRecordZoneChanges, so index 1 holds the database changes
    // and index 3 holds the first page.
    const auto* database = std::get_if<event::FetchedDatabaseChanges>(&events.at(1));
    ASSERT_TRUE(database);
    ASSERT_EQ(database->deletions.size(), 1u);
    EXPECT_EQ(database->deletions[0].zoneID, historyZone);
    EXPECT_EQ(database->deletions[0].reason, ZoneDeletionReason::encryptedDataReset);
    const auto* page = std::get_if<event::FetchedRecordZoneChanges>(&events.at(3));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->modifications.size(), 1u);
    EXPECT_EQ(page->modifications[0].recordType, "history");
    EXPECT_EQ(page->modifications[0].plainValues.at("cmd"), RecordValue("ls"));
    EXPECT_EQ(page->modifications[0].plainValues.at("timestamp"), RecordValue(int64_t{7}));
    // A plain record must reach the delegate with its plainValues and no encrypted values.
    EXPECT_TRUE(page->modifications[0].encryptedValues.empty());
}

}  // namespace
}  // namespace korvane::cloud
