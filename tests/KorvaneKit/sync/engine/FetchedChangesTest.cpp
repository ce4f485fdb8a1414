#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "KorvaneKit/platform/ProcessNotification.h"
#include "KorvaneKit/platform/cloud/PostgresTestServer.h"
#include "SyncEngineTestSupport.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using Reason = cloud::ZoneDeletionReason;

class FetchedChangesTest : public testing::SyncEngineTest {
  protected:
    static cloud::Record encryptedRecord(const std::string& id, const std::string& command) {
        return cloud::Record{.recordType = "history_encrypted",
                             .recordID = newZone(id),
                             .encryptedValues = {{"cmd", command}, {"timestamp", int64_t{1234}}},
                             .modificationDate = cloud::Date(std::chrono::seconds(1'700'000'000))};
    }

    // The records of the current zone that the store "shared" holds.
    std::vector<cloud::StoredRecord> storedRecords() {
        auto store = cloud.connect("shared");
        return store->fetchZoneChanges(KorvaneSyncEngine::zoneID(), 0, 1000, "observer")
            .modifications;
    }
};

TEST_F(FetchedChangesTest, RecordsAndDeletionsOfHistoryAreWrittenAndTheDownloadNoted) {
    dataService->execute(
        "INSERT INTO history (id, cmd, timestamp, deleted) VALUES ('gone', 'ls', 1, 0), "
        "('kept', NULL, NULL, 1), ('never uploaded', 'pwd', 2, 0)");
    auto engine = makeEngine();
    cloud::event::FetchedRecordZoneChanges fetched;
    fetched.modifications = {encryptedRecord("new", "make"), encryptedRecord("kept", "rm -rf")};
    fetched.deletions = {{newZone("gone"), "history_encrypted"},
                         {oldZone("never uploaded"), "history"}};

    engine->handleEvent(fetched, engine->syncEngine());

    const auto rows = dataService->execute("SELECT id, cmd, deleted FROM history ORDER BY id").rows;
    ASSERT_EQ(rows.size(), 4u);
    // Fetched deletions leave tombstones that need no upload.
    for (const size_t row : {0u, 2u}) {
        const std::string id = *rows[row][0].text();
        EXPECT_TRUE(rows[row][1].isNull()) << id;
        EXPECT_EQ(rows[row][2].number(), 1) << id;
        EXPECT_NE(uploadMark(*dataService, id), std::nullopt) << id;
    }
    EXPECT_EQ(rows[0][0].text(), "gone");
    EXPECT_EQ(rows[2][0].text(), "never uploaded");
    // The tombstone is not revived and still waits to be uploaded as a deletion.
    EXPECT_EQ(rows[1][0].text(), "kept");
    EXPECT_EQ(rows[1][2].number(), 1);
    EXPECT_EQ(uploadMark(*dataService, "kept"), std::nullopt);
    EXPECT_EQ(rows[3][0].text(), "new");
    EXPECT_EQ(rows[3][1].text(), "make");
    EXPECT_EQ(uploadMark(*dataService, "new"), 1'700'000'000);
    EXPECT_EQ(engine->lastRecordDownloadedAt(), clock.now());
    EXPECT_EQ(dataService->getSettingReal("dbsync.lastdownloadedrecordate"),
              std::chrono::duration<double>(clock.now().time_since_epoch()).count());
    // No history.changed, as nothing waits for upload; the application hears of the deletions,
    // which it may still show from what it read before.
    EXPECT_EQ(env.posts(),
              std::vector<std::string>{ProcessNotification::historyDeletionsFetched()});
}

// The notebooks' zone is the notebook engine's: the history engine neither fetches nor opens
// its records.
TEST_F(FetchedChangesTest, OnlyTheHistorysZonesAreFetched) {
    signIn();
    std::vector<std::string> fetchedZones;
    beforeEachEvent = [&](const cloud::SyncEvent& event, cloud::SyncEngine&) {
        if (const auto* zone = std::get_if<cloud::event::WillFetchRecordZoneChanges>(&event)) {
            fetchedZones.push_back(zone->zoneID.zoneName);
        }
    };
    auto engine = makeEngine();
    auto& platform = engine->syncEngine();
    platform.fetchChanges();  // signs in
    auto other = cloud.connect("shared");
    const auto [account, key] = storeAccount("shared");
    for (const auto& zone : {KorvaneSyncEngine::zoneID(), cloud::RecordZoneID{"notebooks"}}) {
        other->saveZone(zone, "other-device");
        other->saveRecords({cloud::keyed::seal(key, account,
                                               cloud::Record{.recordType = "history_encrypted",
                                                             .recordID = {"history-x", zone},
                                                             .encryptedValues = {{"cmd", "ls"}}})},
                           "other-device");
    }

    platform.fetchChanges();

    EXPECT_EQ(fetchedZones, std::vector<std::string>{KorvaneSyncEngine::zoneID().zoneName});
    EXPECT_EQ(dataService->getTotalHistoryCount(), 1);
}

TEST_F(FetchedChangesTest, RecordsOfOtherTypesChangeNothingAndNoteNoDownload) {
    insertRows(1);
    auto engine = makeEngine();
    cloud::event::FetchedRecordZoneChanges fetched;
    auto note = encryptedRecord("row-0002", "echo");
    note.recordType = "notebook";
    fetched.modifications = {note};
    fetched.deletions = {{newZone("row-0001"), "notebook"}};

    engine->handleEvent(fetched, engine->syncEngine());

    EXPECT_EQ(dataService->getTotalHistoryCount(), 1);
    EXPECT_EQ(engine->lastRecordDownloadedAt(), std::nullopt);
    EXPECT_EQ(dataService->getSettingReal("dbsync.lastdownloadedrecordate"), std::nullopt);
    EXPECT_TRUE(env.posts().empty());
}

TEST_F(FetchedChangesTest, ZoneDeletionsActByReasonAndZoneName) {
    struct Case {
        std::string zone;
        Reason reason;
        bool paused;
        bool requeued;
        bool oldZoneGone;
    };
    const std::string current = KorvaneSyncEngine::zoneID().zoneName;
    const std::vector<Case> cases = {
        {current, Reason::deleted, true, false, false},
        {current, Reason::purged, true, false, false},
        {current, Reason::encryptedDataReset, false, true, false},
        {"history", Reason::deleted, false, false, true},
        {"history", Reason::encryptedDataReset, false, false, true},
        {"org.example.other", Reason::deleted, false, false, false},
    };
    insertRows(3, 3);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.zone + " " + std::to_string(static_cast<int>(test.reason)));
        dataService->execute("DELETE FROM settings");
        markAllUploaded();
        auto engine = makeEngine();
        cloud::event::FetchedDatabaseChanges fetched;
        // The owner does not count, only the name.
        fetched.deletions = {{cloud::RecordZoneID{test.zone, "someone"}, test.reason}};

        engine->handleEvent(fetched, engine->syncEngine());

        const auto set = [](bool value) {
            return value ? std::optional<int64_t>(1) : std::nullopt;
        };
        EXPECT_EQ(dataService->getSettingNumber("icloud.uploadsPausedByZoneDeletion"),
                  set(test.paused));
        EXPECT_EQ(dataService->getSettingNumber("dbsync.zoneNeedsSaving.v1"), set(test.paused));
        // An encrypted-data reset clears every mark.
        EXPECT_EQ(dataService->getTotalNotUploadedHistoryCount(false), test.requeued ? 3 : 0);
        EXPECT_EQ(dataService->getSettingNumber("icloud.oldZoneDeleted.v1"), set(test.oldZoneGone));
    }
    const std::string log = engineLog();
    EXPECT_EQ(
        testing::occurrences(
            log, "the cloud store's encrypted data was reset, re-queuing all history for upload\n"),
        1u);
    EXPECT_EQ(testing::occurrences(log, "Received deletion for ignored zone: <private>\n"), 1u);
}

// A failed write of fetched records (the database locked by another program for longer than
// its waits, say) fails the fetch: the position stays before them, in memory and as saved, so
// that the next fetch of the same engine, without a restart, brings them again.
TEST_F(FetchedChangesTest, AFailedApplyFailsTheFetchAndTheNextFetchBringsTheRecordsAgain) {
    signIn();
    insertRows(3);
    auto uploader = makeEngine();
    uploader->syncEngine().sendChanges();
    ASSERT_EQ(storedRecords().size(), 3u);

    auto other = makeOtherDataService("other.sqlite");
    other->execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON history BEGIN SELECT RAISE(ABORT, 'disk says "
        "no'); END");
    auto engine = makeEngine(other);
    auto& platform = engine->syncEngine();
    platform.sendChanges();  // signs in; nothing to send

    try {
        platform.fetchChanges();
        ADD_FAILURE() << "the fetch did not fail";
    } catch (const cloud::CloudError& error) {
        EXPECT_EQ(error.code(), cloud::code::serviceUnavailable);
        EXPECT_EQ(std::string(error.what()),
                  "cannot save the fetched records, they will be fetched again: disk says no");
    }
    EXPECT_EQ(other->getTotalHistoryCount(), 0);
    EXPECT_EQ(engine->lastRecordDownloadedAt(), std::nullopt);

    other->execute("DROP TRIGGER refuse");
    platform.fetchChanges();
    EXPECT_EQ(other->getTotalHistoryCount(), 3);
    EXPECT_NE(engine->lastRecordDownloadedAt(), std::nullopt);
}

TEST_F(FetchedChangesTest, AfterTheUserDeletedTheZoneUploadsPauseUntilTheResumeAction) {
    signIn();
    insertRows(2);
    dataService->saveSettingNumber("icloud.oldZoneDeleted.v1", 1);
    auto engine = makeEngine();
    auto& platform = engine->syncEngine();
    platform.sendChanges();
    ASSERT_EQ(storedRecords().size(), 2u);

    // The user deletes the cloud data from another machine's settings; then a command is run.
    cloud.connect("shared")->removeZone(KorvaneSyncEngine::zoneID(), Reason::deleted);
    testing::TestDataService tool(dataService->database().path());
    tool.execute(
        "INSERT INTO history (id, cmd, timestamp, deleted) VALUES ('row-0003', 'ls', "
        "1003, 0)");
    platform.fetchChanges();
    engine->scanForLocalChanges();
    platform.sendChanges();

    EXPECT_EQ(dataService->getSettingNumber("icloud.uploadsPausedByZoneDeletion"), 1);
    EXPECT_EQ(dataService->getSettingNumber("dbsync.zoneNeedsSaving.v1"), 1);
    EXPECT_EQ(testing::occurrences(
                  engineLog(),
                  "the cloud store's data was deleted, pausing uploads (deletions still go) until "
                  "you resume them: “Upload Again” in Korvane's Preferences\n"),
              1u);
    EXPECT_TRUE(platform.state().pendingDatabaseChanges().empty());
    EXPECT_EQ(uploadMark(*dataService, "row-0003"), std::nullopt);

    // The application's resume action: both pauses off, every mark cleared.
    tool.saveSettingNumber("icloud.uploadsPausedByZoneDeletion", 0);
    tool.saveSettingNumber("icloud.uploadsPausedByAccountChange", 0);
    tool.clearAllUploadedRecords();
    engine->scanForLocalChanges();
    platform.sendChanges();

    EXPECT_EQ(storedRecords().size(), 3u);
    EXPECT_EQ(dataService->getTotalNotUploadedHistoryCount(false), 0);
    EXPECT_EQ(dataService->getSettingNumber("dbsync.zoneNeedsSaving.v1"), 0);
    EXPECT_TRUE(platform.state().pendingDatabaseChanges().empty());
    EXPECT_TRUE(platform.state().pendingRecordZoneChanges().empty());
}

// The two stores that machines share.
enum class SharedStore { file, server };

class FetchedLinesTest : public FetchedChangesTest,
                         public ::testing::WithParamInterface<SharedStore> {
  protected:
    void SetUp() override {
        if (GetParam() == SharedStore::file) {
            useBackend("sqlite:" + (folder() / "store.sqlite").string());
            return;
        }
        auto* server = testing::PostgresTestServer::shared();
        if (server == nullptr) {
            GTEST_SKIP() << testing::PostgresTestServer::skipReason();
        }
        useBackend(server->uri(server->createDatabase()));
    }

    // Records `count` more commands in the sending machine's history, waiting for upload.
    void recordCommands(int count) {
        dataService->execute(
            "WITH RECURSIVE n(i) AS (SELECT ? UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
            "INSERT INTO history (id, cmd, timestamp, deleted) "
            "SELECT printf('row-%05d', i), 'echo ' || i, 1000 + i, 0 FROM n",
            {DatabaseValue::fromInt(recorded_ + 1), DatabaseValue::fromInt(recorded_ + count)});
        recorded_ += count;
    }

    // The counts of the "fetched" lines logged so far, in order.
    std::vector<std::string> fetchedLines() const {
        static const std::regex line(
            " fetched (\\d+ commands?) and 0 deletions from the cloud store\n");
        const std::string log = engineLog();
        std::vector<std::string> found;
        for (std::sregex_iterator match(log.begin(), log.end(), line), end; match != end; ++match) {
            found.push_back((*match)[1]);
        }
        return found;
    }

  private:
    int recorded_ = 0;
};

// The receiving machine of another one's long upload: when it keeps pace, each of the
// sender's batches is a fetch of its own. The first fetch is one line however many pages it
// reads; the fetches that follow it are one line once they stop coming, or a minute after the
// last line while they go on, or when the engine stops.
TEST_P(FetchedLinesTest, FetchesFollowingEachOtherAreOneLineOnceTheyStop) {
    auto sender = makeEngine();
    auto& sending = sender->syncEngine();
    auto receiver = makeEngine(makeOtherDataService("other.sqlite"));
    auto& receiving = receiver->syncEngine();
    // Sends what waits, and the other machine fetches it, `later` after the last time.
    const auto upload = [&](int commands, std::chrono::seconds later) {
        clock.advance(later);
        recordCommands(commands);
        sender->populateChanges();
        sending.sendChanges();
        receiving.fetchChanges();
    };
    const auto nextLine = [&](size_t lines) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (fetchedLines().size() < lines && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        return fetchedLines();
    };
    using Lines = std::vector<std::string>;

    upload(1000, 0s);  // three pages, one fetch
    EXPECT_EQ(fetchedLines(), Lines{"1000 commands"});
    for (int batch = 0; batch < 3; ++batch) {
        upload(400, 2s);
    }
    EXPECT_EQ(fetchedLines(), Lines{"1000 commands"});
    clock.advance(KorvaneSyncEngine::fetchedLineQuiet);
    EXPECT_EQ(nextLine(2), (Lines{"1000 commands", "1200 commands"}));

    // A machine recording every five seconds, for a minute and then some.
    for (int fetch = 0; fetch <= 12; ++fetch) {
        upload(10, 5s);
    }
    EXPECT_EQ(fetchedLines(),
              (Lines{"1000 commands", "1200 commands", "10 commands", "120 commands"}));
    upload(4, 5s);
    receiver.reset();
    EXPECT_EQ(fetchedLines(), (Lines{"1000 commands", "1200 commands", "10 commands",
                                     "120 commands", "4 commands"}));
}

INSTANTIATE_TEST_SUITE_P(Stores, FetchedLinesTest,
                         ::testing::Values(SharedStore::file, SharedStore::server),
                         [](const auto& info) {
                             return info.param == SharedStore::file ? "File" : "Server";
                         });

}  // namespace
}  // namespace korvane
