// What a store sees of the records: keyed names only, the records' own names sealed inside
// them and inside their deletions, and a store of earlier versions moved to keyed names once.

#include <gtest/gtest.h>

#include <algorithm>

#include "EngineTestSupport.h"
#include "KorvaneKit/platform/cloud/KeyedRecords.h"

namespace korvane::cloud {
namespace {

using testing::historyZone;
using testing::Machine;

class KeyedRecordNamesTest : public ::testing::Test {
  protected:
    // Gives `to` the key file of the account `from` signed in to.
    void shareKey(const Machine& from, const Machine& to) {
        const auto account = cloud.connect("shared")->account()->identifier;
        std::filesystem::create_directories(to.configDirectory() / "keys");
        std::filesystem::copy_file(keyFilePath(from.configDirectory(), account),
                                   keyFilePath(to.configDirectory(), account));
    }

    // Every change of the store, as any device fetches it.
    ZoneChangesPage storeChanges() {
        return cloud.connect("shared")->fetchZoneChanges(historyZone, 0, 1000, "observer");
    }

    // The names of the records and deletions that a delegate was handed, in order.
    static std::pair<std::vector<std::string>, std::vector<std::string>> fetchedNames(
        const Machine& machine) {
        std::pair<std::vector<std::string>, std::vector<std::string>> names;
        for (const auto& event : machine.delegate.events()) {
            if (const auto* fetched = std::get_if<event::FetchedRecordZoneChanges>(&event)) {
                for (const auto& record : fetched->modifications) {
                    names.first.push_back(record.recordID.recordName);
                }
                for (const auto& deletion : fetched->deletions) {
                    names.second.push_back(deletion.recordID.recordName);
                }
            }
        }
        return names;
    }

    ManualClock clock;
    InMemoryCloud cloud{clock};
};

TEST_F(KeyedRecordNamesTest, RecordsAndDeletionsReachTheStoreAndOtherMachinesUnderKeyedNames) {
    Machine a(cloud, clock, "machine-a");
    Machine b(cloud, clock, "machine-b");
    a.useBackend("memory:shared");
    b.useBackend("memory:shared");
    auto engineA = a.start(false);
    ASSERT_TRUE(a.delegate.waitFor("accountChange signIn"));
    shareKey(a, b);
    auto engineB = b.start(false);
    ASSERT_TRUE(b.delegate.waitFor("accountChange signIn"));

    const RecordID kept{"history-6553f100aabbccddeeff0001", historyZone};
    const RecordID deleted{"history-6553f100aabbccddeeff0002-0123456789abcdef", historyZone};
    engineA->state().add({PendingDatabaseChange::save(historyZone)});
    engineA->state().add(
        {PendingRecordZoneChange::save(kept), PendingRecordZoneChange::save(deleted)});
    engineA->sendChanges();
    engineA->state().add({PendingRecordZoneChange::remove(deleted)});
    engineA->sendChanges();

    const auto [account, key] = testing::storeAccount(cloud, a);
    const auto page = storeChanges();
    ASSERT_EQ(page.modifications.size(), 1u);
    ASSERT_EQ(page.deletions.size(), 1u);
    for (const auto* name :
         {&page.modifications[0].recordID.recordName, &page.deletions[0].recordID.recordName}) {
        EXPECT_TRUE(keyed::isKeyedName(*name)) << *name;
        EXPECT_EQ(name->size(), 33u) << *name;
        EXPECT_TRUE(std::all_of(name->begin() + 1, name->end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        })) << *name;
    }
    EXPECT_EQ(page.modifications[0].recordID, keyed::storedID(key, kept));
    EXPECT_EQ(page.deletions[0].recordID, keyed::storedID(key, deleted));
    EXPECT_EQ(page.modifications[0].plainValues.find("history"), std::string::npos);
    // Another account's key names the same record otherwise.
    EXPECT_NE(AccountKey::generate().storedRecordName(kept), key.storedRecordName(kept));

    engineB->fetchChanges();
    const auto [records, deletions] = fetchedNames(b);
    EXPECT_EQ(records, std::vector<std::string>{kept.recordName});
    EXPECT_EQ(deletions, std::vector<std::string>{deleted.recordName});
    const auto fetched = b.delegate.last<event::FetchedRecordZoneChanges>();
    ASSERT_TRUE(fetched);
    // The sealed name is the record's, not one of its values.
    EXPECT_EQ(fetched->modifications.at(0).encryptedValues,
              (RecordValues{{"cmd", kept.recordName}}));
}

// A store written by earlier versions holds records under their own names. The first engine
// that fetches it stores each under its keyed name and deletes the old one with a note: other
// machines get every record under its keyed name and apply no deletion of the move, while a
// deletion the earlier version made still applies. It happens once per account.
TEST_F(KeyedRecordNamesTest, AStoreOfEarlierVersionsMovesToKeyedNamesOnceLosingNothing) {
    Machine a(cloud, clock, "machine-a");
    Machine b(cloud, clock, "machine-b");
    a.useBackend("memory:shared");
    b.useBackend("memory:shared");
    auto engineA = a.start(false);
    ASSERT_TRUE(a.delegate.waitFor("accountChange signIn"));
    shareKey(a, b);

    const auto [account, key] = testing::storeAccount(cloud, a);
    auto earlier = cloud.connect("shared");
    earlier->saveZone(historyZone, "earlier-version");
    std::vector<RecordSave> saves;
    for (const std::string name : {"history-1", "history-2", "history-3"}) {
        const RecordID id{name, historyZone};
        saves.push_back(RecordSave{
            .recordType = "history_encrypted",
            .recordID = id,
            .sealedValues = key.seal({{"cmd", "echo " + name}}, account, "history_encrypted", id)});
    }
    earlier->saveRecords(saves, "earlier-version");
    earlier->deleteRecords({RecordID{"history-3", historyZone}}, "earlier-version");

    engineA->fetchChanges();
    auto [recordsA, deletionsA] = fetchedNames(a);
    std::sort(recordsA.begin(), recordsA.end());
    // Fetched as the earlier version stored them, then handed over again as moved.
    EXPECT_EQ(recordsA,
              (std::vector<std::string>{"history-1", "history-1", "history-2", "history-2"}));
    EXPECT_EQ(deletionsA, std::vector<std::string>{"history-3"});
    const auto moved = a.delegate.lastState();
    ASSERT_TRUE(moved);
    EXPECT_TRUE(moved->storedNamesKeyed);

    const auto page = storeChanges();
    std::vector<std::string> live;
    for (const auto& record : page.modifications) {
        live.push_back(record.recordID.recordName);
    }
    std::sort(live.begin(), live.end());
    std::vector<std::string> expected{key.storedRecordName({"history-1", historyZone}),
                                      key.storedRecordName({"history-2", historyZone})};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(live, expected);
    EXPECT_EQ(page.deletions.size(), 3u);

    auto engineB = b.start(false);
    ASSERT_TRUE(b.delegate.waitFor("accountChange signIn"));
    engineB->fetchChanges();
    auto [recordsB, deletionsB] = fetchedNames(b);
    std::sort(recordsB.begin(), recordsB.end());
    EXPECT_EQ(recordsB, (std::vector<std::string>{"history-1", "history-2"}));
    EXPECT_EQ(deletionsB, std::vector<std::string>{"history-3"});
    EXPECT_EQ(storeChanges().deletions.size(), 3u) << "B had nothing to move";

    // Once per account: a restart with the saved state moves nothing again.
    engineA.reset();
    a.delegate.clear();
    const size_t changes = storeChanges().modifications.size() + storeChanges().deletions.size();
    engineA = a.start(false, moved);
    engineA->fetchChanges();
    EXPECT_EQ(fetchedNames(a).first, std::vector<std::string>{});
    EXPECT_EQ(storeChanges().modifications.size() + storeChanges().deletions.size(), changes);
}

}  // namespace
}  // namespace korvane::cloud
