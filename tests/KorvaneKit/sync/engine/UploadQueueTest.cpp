/*
 * Tests which local history rows the sync engine queues for upload, in what order, and when it
 * holds them back, all against a test clock that each test moves forward by hand. Each test fills
 * the history table, builds an engine through the fixture, triggers scanForLocalChanges or
 * populateChanges, and compares the platform engine's pending record changes with an expected list
 * of saves and deletions. Holds come from a recent download, a full store, a zone deletion, an
 * account change or a row's retry time. Some tests also cover queueing the old zone's one-time
 * clean-up and its deletion, and how the engine reads the reply to that deletion.
 */
#include <gtest/gtest.h>

#include <thread>

#include "SyncEngineTestSupport.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using Changes = std::vector<cloud::PendingRecordZoneChange>;

class UploadQueueTest : public testing::SyncEngineTest {
  protected:
    // Formats a row id with four zero-padded digits, e.g. 7 gives "row-0007", the same form as
    // literal ids like "row-0003" used in these tests.
    static std::string rowID(int number) {
        char text[16];
        std::snprintf(text, sizeof text, "row-%04d", number);
        return text;
    }
    // True when any pending change targets the old zone.
    static bool namesOldZone(const Changes& changes) {
        return std::ranges::any_of(changes, [](const auto& change) {
            return change.recordID.zoneID == KorvaneSyncEngine::oldZoneID();
        });
    }
    static Changes pending(cloud::SyncEngine& engine) {
        return engine.state().pendingRecordZoneChanges();
    }
};

// 83 divides 30 of the numbers 1..2500 (83 through 2490), so 30 rows are tombstones.
TEST_F(UploadQueueTest, OneRunQueuesAThousandRowsTombstonesFirstThenTheNewest) {
    insertRows(2500, 83);  // 30 tombstones
    auto engine = makeEngine();
    auto& platform = engine->syncEngine();

    engine->scanForLocalChanges();

    // Tombstones come first, newest first, each as a deletion in the new zone followed by one in
    // the old zone: 60 changes for 30 rows.
    Changes expected;
    for (int i = 2500; i >= 1; --i) {
        if (i % 83 == 0) {
            expected.push_back(deletion(newZone(rowID(i))));
            expected.push_back(deletion(oldZone(rowID(i))));
        }
    }
    // Then saves, newest first, until 970 are queued. Together with the 30 tombstones that makes
    // 1000 rows. From row-2500 down to row-1519 there are 982 rows, 12 of them tombstones, which
    // leaves exactly 970 saves.
    for (int i = 2500, saves = 0; saves < 970; --i) {
        if (i % 83 != 0) {
            expected.push_back(save(rowID(i)));
            ++saves;
        }
    }
    EXPECT_EQ(pending(platform), expected);
    // The old zone's clean-up found every tombstone queued already, and ran once.
    EXPECT_EQ(dataService->getSettingNumber("icloud.oldZoneCleanup.v1"), 1);
}

TEST_F(UploadQueueTest, AScanRunsOnlyAfterAnotherConnectionCommitted) {
    insertRows(2);
    auto engine = makeEngine();
    auto& platform = engine->syncEngine();
    // Changes already pending stop the first scan short; it still counts as a scan.
    platform.state().add({save("elsewhere")});
    engine->scanForLocalChanges();
    EXPECT_EQ(pending(platform), Changes{save("elsewhere")});

    // With the queue empty, a second scan still queues nothing, because no other connection has
    // committed since the first scan.
    clearPending(platform);
    engine->scanForLocalChanges();
    EXPECT_TRUE(pending(platform).empty());

    // A second connection on the same file commits a row. The next scan then queues all three
    // waiting rows, including the two it skipped before.
    testing::TestDataService other(dataService->database().path());
    other.execute(
        "INSERT INTO history (id, cmd, timestamp, deleted) VALUES ('row-0003', 'ls', 1003, 0)");
    engine->scanForLocalChanges();
    EXPECT_EQ(pending(platform), (Changes{save("row-0003"), save("row-0002"), save("row-0001")}));
}

TEST_F(UploadQueueTest, UploadsWaitTenSecondsAfterADownload) {
    insertRows(1);
    auto engine = makeEngine();
    auto& platform = engine->syncEngine();
    // A download 5 seconds ago leaves 5 seconds of the 10-second hold.
    engine->setLastRecordDownloadedAt(clock.now() - 5s);

    engine->scanForLocalChanges();
    EXPECT_TRUE(pending(platform).empty());
    // The hold is logged once, and the scan queues nothing.
    EXPECT_EQ(testing::occurrences(
                  engineLog(),
                  "downloaded new records 10 seconds ago, let's wait for uploading records\n"),
              1u);

    // Exactly ten seconds after it the hold is over; the data version did not change.
    clock.advance(5s);
    engine->scanForLocalChanges();
    EXPECT_EQ(pending(platform), Changes{save("row-0001")});
}

// Another machine recording every 5 seconds brings a download every 5 seconds, each of which
// would hold uploads for 10 seconds more: a change waiting since before the first still goes
// up 30 seconds after it, woken by the hold's end, with downloads still coming.
TEST_F(UploadQueueTest, DownloadsFollowingEachOtherHoldUploadsForAtMostThirtySeconds) {
    // Downloads come at 0, 5, 10, 15, 20 and 25 seconds, then at 29 seconds; each would push the
    // hold 10 seconds further.
    insertRows(1);
    auto engine = makeEngine();
    auto& platform = engine->syncEngine();
    engine->setLastRecordDownloadedAt(clock.now());
    engine->scanForLocalChanges();
    for (int download = 1; download < 6; ++download) {
        clock.advance(5s);
        engine->setLastRecordDownloadedAt(clock.now());
        engine->scanForLocalChanges();
        ASSERT_TRUE(pending(platform).empty()) << download * 5 << " s after the first download";
    }
    clock.advance(4s);
    engine->setLastRecordDownloadedAt(clock.now());
    engine->scanForLocalChanges();
    ASSERT_TRUE(pending(platform).empty()) << "29 s after the first download";

    // At 30 seconds the cap is reached. The queue fills without any call from the test, so the
    // test polls for up to 10 seconds of real time.
    clock.advance(1s);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (pending(platform).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(pending(platform), Changes{save("row-0001")}) << "woken 30 s after the first";

    // The next download starts a hold of its own, which a change made then waits for.
    platform.state().remove(pending(platform));
    clock.advance(1s);
    engine->setLastRecordDownloadedAt(clock.now());
    engine->populateChanges();
    EXPECT_TRUE(pending(platform).empty());
}

// A command recorded during the quiet time after a download does not wait for the next scan
// (the 30-second check): the quiet time's end looks at once.
TEST_F(UploadQueueTest, ChangesHeldBackByADownloadAreQueuedWhenTheQuietTimeEnds) {
    insertRows(1);
    auto engine = makeEngine();
    auto& platform = engine->syncEngine();
    // The hold ends 5 seconds after this point on the test clock.
    engine->setLastRecordDownloadedAt(clock.now() - 5s);
    engine->scanForLocalChanges();
    ASSERT_TRUE(pending(platform).empty());

    clock.advance(4s);
    // Real time passes so that a wake-up fired too early would have a chance to queue the row.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(pending(platform).empty()) << "before the quiet time ended";
    clock.advance(1s);
    // One more second reaches the hold's end; the queue is expected to fill without a scan, so the
    // test polls.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (pending(platform).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(pending(platform), Changes{save("row-0001")});
}

// A full store pauses saves for an hour; a command recorded meanwhile (space may have been
// freed) tries once more, at most every 5 minutes, and once there is space everything goes up.
TEST_F(UploadQueueTest, ANewCommandTriesAFullStoreAgainAtMostEveryFiveMinutes) {
    signIn();
    insertRows(3);
    // Marks the old zone as deleted, so no old-zone deletions join the queue.
    dataService->saveSettingNumber("icloud.oldZoneDeleted.v1", 1);
    // The store takes 2 records, so of 3 rows only 2 go up and one stays waiting, which pauses
    // saves.
    cloud.setRecordLimit(2);
    auto engine = makeEngine();
    auto& platform = engine->syncEngine();
    cloud.connect("shared")->saveZone(KorvaneSyncEngine::zoneID(), "setup");
    engine->populateChanges();
    platform.sendChanges();
    ASSERT_EQ(dataService->getTotalNotUploadedHistoryCount(false), 1);
    ASSERT_TRUE(engine->areUploadsPaused());

    testing::TestDataService other(dataService->database().path());
    // Inserts the row through a second connection, so the scan sees a commit from elsewhere.
    const auto recordCommand = [&](int number) {
        other.execute(
            "INSERT INTO history (id, cmd, timestamp, deleted) VALUES (?, 'ls', ?, 0)",
            {DatabaseValue::fromString(rowID(number)), DatabaseValue::fromInt(1000 + number)});
        engine->scanForLocalChanges();
    };
    recordCommand(4);
    // The new row is queued along with row-0001, the one left over from the first send.
    EXPECT_EQ(pending(platform), (Changes{save("row-0004"), save("row-0001")}));
    platform.sendChanges();
    EXPECT_TRUE(engine->areUploadsPaused()) << "still full";

    clock.advance(4min);
    // Four minutes after the last try, a new command does not try the full store again.
    recordCommand(5);
    EXPECT_TRUE(pending(platform).empty()) << "tried less than 5 minutes ago";

    cloud.setRecordLimit(10);
    clock.advance(1min);
    // Five minutes after the last try, all four waiting rows (1, 4, 5 and 6) are queued, and with
    // room for 10 records they all go up and the pause ends.
    recordCommand(6);
    EXPECT_EQ(pending(platform).size(), 4u);
    platform.sendChanges();
    EXPECT_EQ(dataService->getTotalNotUploadedHistoryCount(false), 0);
    EXPECT_FALSE(engine->areUploadsPaused());
}

TEST_F(UploadQueueTest, EachPauseLetsOnlyDeletionsThrough) {
    // Rows 1 to 4, with the even ones as tombstones.
    insertRows(4, 2);  // row-0002 and row-0004 are tombstones
    struct Case {
        std::string name;
        std::function<void(KorvaneSyncEngine&)> pause;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"storage full",
         [&](KorvaneSyncEngine& engine) { engine.setUploadsPausedUntil(clock.now() + 1h); },
         "uploads paused until 2027-01-15 09:00:00 +0000"},
        {"zone deletion", [](KorvaneSyncEngine& engine) { engine.pauseUploadsAfterZoneDeletion(); },
         "uploads paused by icloud.uploadsPausedByZoneDeletion"},
        {"account change",
         [](KorvaneSyncEngine& engine) {
             engine.pauseUploadsAfterAccountChange(engine.syncEngine());
         },
         "uploads paused by icloud.uploadsPausedByAccountChange"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case starts from empty settings so the previous case's pause is gone. The old zone
        // is marked deleted, so only new-zone deletions are expected.
        dataService->execute("DELETE FROM settings");
        dataService->saveSettingNumber("icloud.oldZoneDeleted.v1", 1);
        auto engine = makeEngine();
        test.pause(*engine);
        engine->populateChanges();
        // Under any pause, only the tombstones are queued, as new-zone deletions, newest first.
        EXPECT_EQ(pending(engine->syncEngine()),
                  (Changes{deletion(newZone("row-0004")), deletion(newZone("row-0002"))}));
        // Each kind of pause logs its own line at least once.
        EXPECT_GE(testing::occurrences(engineLog(), test.line + "\n"), 1u) << engineLog();
    }

    // A stored 0 is no pause, nor is a pause whose time has passed.
    dataService->saveSettingNumber("icloud.uploadsPausedByZoneDeletion", 0);
    dataService->saveSettingNumber("icloud.uploadsPausedByAccountChange", 0);
    auto engine = makeEngine();
    // A pause that ends at the clock's current time no longer counts as a pause.
    engine->setUploadsPausedUntil(clock.now());
    EXPECT_FALSE(engine->areUploadsPaused());
}

TEST_F(UploadQueueTest, TheAccountChangePauseDropsPendingSavesAndKeepsDeletions) {
    auto engine = makeEngine();
    auto& platform = engine->syncEngine();
    // Saves and deletions are interleaved, with deletions of the same row in both zones.
    platform.state().add(
        {save("a"), deletion(newZone("b")), save("c"), deletion(oldZone("b")), save("d")});

    engine->pauseUploadsAfterAccountChange(platform);

    // Saves are dropped; both deletions stay, in their original order, and the pause is stored as
    // a setting.
    EXPECT_EQ(pending(platform), (Changes{deletion(newZone("b")), deletion(oldZone("b"))}));
    EXPECT_EQ(dataService->getSettingNumber("icloud.uploadsPausedByAccountChange"), 1);
    EXPECT_TRUE(engine->areUploadsPaused());
}

TEST_F(UploadQueueTest, ARowWaitsUntilItsRetryTimeHasPassed) {
    insertRows(2);
    auto engine = makeEngine();
    auto& platform = engine->syncEngine();
    // row-0002 may not be queued for ten more minutes.
    engine->setRetryAfter("row-0002", clock.now() + 10min);

    engine->populateChanges();
    EXPECT_EQ(pending(platform), Changes{save("row-0001")});

    clearPending(platform);
    // At exactly its retry time the row is queued again, ahead of row-0001 as the newer row.
    clock.advance(10min);
    engine->populateChanges();
    EXPECT_EQ(pending(platform), (Changes{save("row-0002"), save("row-0001")}));
}

TEST_F(UploadQueueTest, ARowWhoseIDIsNotTextIsSkippedWithAnErrorLine) {
    // The row with a NULL id has the newer timestamp. It is skipped with one log line, and
    // row-0001 is still queued.
    dataService->execute(
        "INSERT INTO history (id, cmd, timestamp) VALUES (NULL, 'ls', 2), "
        "('row-0001', 'ls', 1)");
    auto engine = makeEngine();
    engine->populateChanges();
    EXPECT_EQ(pending(engine->syncEngine()), Changes{save("row-0001")});
    EXPECT_EQ(testing::occurrences(engineLog(), "skipping a waiting row whose id is not text\n"),
              1u);
}

TEST_F(UploadQueueTest, TheOldZoneCleanupRunsOncePerDatabase) {
    insertRows(3, 3);  // row-0003 is a tombstone
    // Every row counts as uploaded, so the only work left is the old-zone deletion of the
    // tombstone row-0003.
    markAllUploaded();
    {
        auto engine = makeEngine();
        auto& platform = engine->syncEngine();
        engine->populateChanges();
        EXPECT_EQ(pending(platform), Changes{deletion(oldZone("row-0003"))});
    }
    // A second engine on the same database sees the clean-up already recorded and queues nothing,
    // even when asked to clean up explicitly.
    auto engine = makeEngine();
    auto& platform = engine->syncEngine();
    engine->queueOldZoneCleanup(platform);
    engine->populateChanges();
    EXPECT_TRUE(pending(platform).empty());
}

TEST_F(UploadQueueTest, OnceTheOldZoneIsGoneNoChangeNamesIt) {
    insertRows(3, 3);
    dataService->saveSettingNumber("icloud.oldZoneDeleted.v1", 1);
    auto engine = makeEngine();
    auto& platform = engine->syncEngine();
    engine->populateChanges();
    // With the old zone gone, the tombstone is deleted in the new zone only, and the clean-up
    // setting is never written.
    EXPECT_EQ(pending(platform),
              (Changes{deletion(newZone("row-0003")), save("row-0002"), save("row-0001")}));
    EXPECT_FALSE(namesOldZone(pending(platform)));
    EXPECT_EQ(dataService->getSettingNumber("icloud.oldZoneCleanup.v1"), std::nullopt);
    clearPending(platform);
    markAllUploaded();
    // Nothing waits and nothing is pending, yet no zone removal is queued, because the old zone is
    // already marked deleted.
    engine->deleteOldZoneIfMigrated(platform);
    EXPECT_TRUE(platform.state().pendingDatabaseChanges().empty());
}

TEST_F(UploadQueueTest, TheOldZoneIsDeletedOnlyOnceNothingWaits) {
    insertRows(1);
    auto engine = makeEngine();
    auto& platform = engine->syncEngine();
    const std::vector<cloud::PendingDatabaseChange> deleteOldZone = {
        cloud::PendingDatabaseChange::remove(KorvaneSyncEngine::oldZoneID())};

    // A row waits.
    engine->deleteOldZoneIfMigrated(platform);
    EXPECT_TRUE(platform.state().pendingDatabaseChanges().empty());

    // Uploads are paused.
    markAllUploaded();
    engine->setUploadsPausedUntil(clock.now() + 1h);
    engine->deleteOldZoneIfMigrated(platform);
    EXPECT_TRUE(platform.state().pendingDatabaseChanges().empty());

    // A record change is pending.
    clock.advance(1h);
    platform.state().add({save("x")});
    engine->deleteOldZoneIfMigrated(platform);
    EXPECT_TRUE(platform.state().pendingDatabaseChanges().empty());

    clearPending(platform);
    // With all three conditions gone, the removal of the old zone is queued once and logged once.
    engine->deleteOldZoneIfMigrated(platform);
    EXPECT_EQ(platform.state().pendingDatabaseChanges(), deleteOldZone);
    EXPECT_EQ(testing::occurrences(engineLog(),
                                   "everything is in the encrypted zone, deleting the old zone\n"),
              1u);

    // A database change is pending: no second deletion is queued.
    platform.state().add({cloud::PendingDatabaseChange::save(KorvaneSyncEngine::zoneID())});
    platform.state().remove(deleteOldZone);
    engine->deleteOldZoneIfMigrated(platform);
    EXPECT_EQ(platform.state().pendingDatabaseChanges(),
              std::vector{cloud::PendingDatabaseChange::save(KorvaneSyncEngine::zoneID())});
}

TEST_F(UploadQueueTest, AFailedOldZoneDeletionMarksTheZoneGoneOnlyFor26And28) {
    struct Case {
        cloud::event::SentDatabaseChanges sent;
        bool gone;
    };
    const auto old = KorvaneSyncEngine::oldZoneID();
    // Builds a reply in which deleting the old zone failed with the given code.
    auto failed = [&](int code) {
        cloud::event::SentDatabaseChanges sent;
        sent.failedZoneDeletes.emplace_back(old, cloud::CloudError(code, "zone trouble"));
        return sent;
    };
    cloud::event::SentDatabaseChanges deleted;
    deleted.deletedZoneIDs = {old};
    cloud::event::SentDatabaseChanges otherZone;
    otherZone.failedZoneDeletes.emplace_back(KorvaneSyncEngine::zoneID(),
                                             cloud::CloudError(23, "busy"));
    // A successful deletion or a failure with code 26 or 28 marks the old zone deleted; code 4, or
    // a failure in the other zone, does not.
    const std::vector<Case> cases = {
        {deleted, true},    {failed(26), true}, {failed(28), true},
        {failed(4), false}, {otherZone, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        dataService->execute("DELETE FROM settings");
        // The log piles up across engines, so failure lines are counted before each case. Only the
        // case with code 4 (index 3) adds one.
        const size_t failures = testing::occurrences(engineLog(), "failed to delete the old zone");
        auto engine = makeEngine();
        engine->handleSentDatabaseChanges(cases[i].sent);
        EXPECT_EQ(dataService->getSettingNumber("icloud.oldZoneDeleted.v1"),
                  cases[i].gone ? std::optional<int64_t>(1) : std::nullopt);
        EXPECT_EQ(testing::occurrences(engineLog(), "failed to delete the old zone"),
                  failures + (i == 3 ? 1 : 0));
    }
    // The failure line ends with ". " followed by the error's text.
    EXPECT_EQ(testing::occurrences(engineLog(), "failed to delete the old zone. zone trouble\n"),
              1u);
}

TEST_F(UploadQueueTest, RequeueingMakesEveryRowWaitAgain) {
    insertRows(3, 3);
    markAllUploaded();
    auto engine = makeEngine();
    // All three rows, the tombstone included, wait again, and a historyChanged notification is
    // posted.
    engine->requeueAllHistory();
    EXPECT_EQ(dataService->getTotalNotUploadedHistoryCount(false), 3);
    EXPECT_TRUE(env.waitForPosts(ProcessNotification::historyChanged(), 1));
}

}  // namespace
}  // namespace korvane
