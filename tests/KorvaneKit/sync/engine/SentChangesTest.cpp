#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

#include "KorvaneKit/sync/engine/Base64.h"
#include "SyncEngineTestSupport.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using Changes = std::vector<cloud::PendingRecordZoneChange>;
using ZoneChanges = std::vector<cloud::PendingDatabaseChange>;

// Row ids as the tool makes them: 24 hexadecimal digits, no dash.
constexpr const char* rowID = "65a1b2c3d4e5f60718293a4b";
constexpr const char* otherRowID = "65a1b2c3d4e5f60718293a4c";

class SentChangesTest : public testing::SyncEngineTest {
  protected:
    // The waiting row `rowID` (a tombstone when `tombstone`) and the uploaded row
    // `otherRowID`, whose mark shows a requeue.
    void insertTestRows(bool tombstone) {
        dataService->execute(
            "INSERT INTO history (id, cmd, timestamp, deleted, uploadedTimestamp) VALUES "
            "(?, ?, 1001, ?, NULL), (?, 'ls', 1000, 0, 5)",
            {DatabaseValue::fromString(rowID),
             tombstone ? DatabaseValue() : DatabaseValue::fromString("make"),
             DatabaseValue::fromInt(tombstone ? 1 : 0), DatabaseValue::fromString(otherRowID)});
    }

    static cloud::Record sentRecord(const cloud::RecordID& recordID) {
        return cloud::Record{.recordType = KorvaneSyncEngine::recordType, .recordID = recordID};
    }

    // Five waiting rows, then `change`; a saved state whose only pending changes are saves of
    // `queued`; an engine started on it. Returns an observer of the database.
    std::unique_ptr<testing::TestDataService> startWithQueuedSavesAfter(
        const std::string& change, const std::vector<std::string>& queued) {
        signIn();
        insertRows(5);
        dataService->execute(change);
        dataService->saveSettingNumber("icloud.oldZoneDeleted.v1", 1);
        cloud.connect("shared")->saveZone(KorvaneSyncEngine::zoneID(), "setup");
        cloud::StateSerialization saved;
        for (const std::string& id : queued) {
            saved.pendingRecordZoneChanges.push_back(save(id));
        }
        dataService->saveSettingText(KorvaneSyncEngine::serializationKey,
                                     encodeBase64(saved.toJSON()));
        engine_ = makeEngine(true);
        return std::make_unique<testing::TestDataService>(dataService->database().path(), env);
    }

    // The rows still waiting once none is left, or after 10 s.
    static int64_t waitingOnceDone(testing::TestDataService& observer) {
        const auto waiting = [&] { return observer.getTotalNotUploadedHistoryCount(false); };
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (waiting() != 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        return waiting();
    }

    int64_t seconds(KorvaneSyncEngine::TimePoint time) const {
        return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
    }

    std::unique_ptr<KorvaneSyncEngine> engine_;
};

// Every code, for saves and deletions, in the current and in the old zone.
TEST_F(SentChangesTest, EachFailureCodeHasItsOutcome) {
    // keptAsRecord: the store holds no record to delete, so the deletion goes up again as a
    // record that stands for it. waitsForZone: nor a zone to keep that record in, so the
    // tombstone waits, unmarked, for the zone.
    enum Outcome {
        retryable,
        done,
        unexpected,
        storageFull,
        zoneMissing,
        zoneDeleted,
        ignored,
        keptAsRecord,
        waitsForZone
    };
    const std::vector<int> codes = {3, 4, 6, 7, 9, 11, 14, 20, 23, 25, 26, 28, 99};
    auto saveOutcome = [](int code) {
        switch (code) {
            case 11:
            case 99:
                return unexpected;
            case 14:
                return done;
            case 25:
                return storageFull;
            case 26:
                return zoneMissing;
            case 28:
                return zoneDeleted;
            default:
                return retryable;
        }
    };
    auto deleteOutcome = [](int code, bool oldZone) {
        if (oldZone) {
            return ignored;
        }
        switch (code) {
            case 11:
                return keptAsRecord;
            case 26:
                return waitsForZone;
            case 28:
                return done;
            case 14:
            case 25:
            case 99:
                return unexpected;
            default:
                return retryable;
        }
    };
    // The store's date of the record the save sent, 0.9 s after a whole second.
    const auto modified = clock.now() - 100s + 900ms;

    for (const bool deletion : {false, true}) {
        for (const bool inOldZone : {false, true}) {
            for (const int code : codes) {
                SCOPED_TRACE(std::string(deletion ? "deletion" : "save") +
                             (inOldZone ? " in the old zone" : " in the current zone") + ", code " +
                             std::to_string(code));
                dataService->execute("DELETE FROM history");
                dataService->execute("DELETE FROM settings");
                dataService->saveSettingNumber("icloud.oldZoneDeleted.v1", 1);
                insertTestRows(deletion);
                auto engine = makeEngine();
                auto& platform = engine->syncEngine();
                const cloud::RecordID recordID = inOldZone ? oldZone(rowID) : newZone(rowID);
                const auto change = deletion ? cloud::PendingRecordZoneChange::remove(recordID)
                                             : cloud::PendingRecordZoneChange::save(recordID);
                platform.state().add({change});
                const size_t posts = env.posts().size();

                cloud::event::SentRecordZoneChanges sent;
                const cloud::CloudError error(code, "it failed");
                if (deletion) {
                    sent.failedRecordDeletes.emplace_back(recordID, error);
                } else {
                    auto record = sentRecord(recordID);
                    record.modificationDate = modified;
                    sent.failedRecordSaves.push_back({record, error});
                }
                engine->handleSentRecordZoneChanges(sent, platform);

                const Outcome outcome =
                    deletion ? deleteOutcome(code, inOldZone) : saveOutcome(code);
                const bool kept = outcome == retryable || outcome == zoneMissing ||
                                  outcome == ignored || outcome == waitsForZone ||
                                  (deletion && outcome == done);
                Changes pending;
                if (outcome == keptAsRecord) {
                    pending = {change, cloud::PendingRecordZoneChange::save(recordID)};
                } else if (kept) {
                    pending = {change};
                }
                EXPECT_EQ(platform.state().pendingRecordZoneChanges(), pending);
                if (outcome == keptAsRecord) {
                    const auto record = engine->record(recordID);
                    ASSERT_TRUE(record);
                    const cloud::RecordValues deletedOnly = {
                        {"deleted", cloud::RecordValue(int64_t{1})}};
                    EXPECT_EQ(record->encryptedValues, deletedOnly);
                }
                EXPECT_EQ(platform.state().pendingDatabaseChanges(),
                          outcome == zoneMissing ? ZoneChanges{cloud::PendingDatabaseChange::save(
                                                       KorvaneSyncEngine::zoneID())}
                                                 : ZoneChanges{});
                std::optional<int64_t> mark;
                if (outcome == done) {
                    mark = deletion ? seconds(clock.now()) : seconds(modified - 900ms);
                }
                EXPECT_EQ(uploadMark(*dataService, rowID), mark);
                // Only a missing zone requeues the whole history.
                EXPECT_EQ(uploadMark(*dataService, otherRowID),
                          outcome == zoneMissing ? std::nullopt : std::optional<int64_t>(5));
                EXPECT_EQ(env.posts().size(), posts + (outcome == zoneMissing ? 1 : 0));
                EXPECT_EQ(engine->retryAfter(rowID),
                          outcome == unexpected ? std::optional(clock.now() + 1h) : std::nullopt);
                EXPECT_EQ(engine->uploadsPausedUntil(),
                          outcome == storageFull ? std::optional(clock.now() + 1h) : std::nullopt);
                const auto set = outcome == zoneDeleted ? std::optional<int64_t>(1) : std::nullopt;
                EXPECT_EQ(dataService->getSettingNumber("icloud.uploadsPausedByZoneDeletion"), set);
                EXPECT_EQ(dataService->getSettingNumber("dbsync.zoneNeedsSaving.v1"), set);
                EXPECT_EQ(dataService->getSettingNumber("icloud.uploadsPausedByAccountChange"),
                          std::nullopt);
            }
        }
    }
    const std::string log = engineLog();
    EXPECT_EQ(
        testing::occurrences(
            log, "the cloud store is full, pausing uploads for an hour (1 records not saved)\n"),
        2u);
    // 11 and 99 for saves in both zones, 14, 25 and 99 for deletions in the current one: the
    // store's reason in the clear, the record's name nowhere.
    EXPECT_EQ(testing::occurrences(log,
                                   "the cloud store refused 1 command, each tried again in "
                                   "an hour: <CloudError "),
              4u)
        << log;
    EXPECT_EQ(testing::occurrences(log,
                                   "the cloud store refused 1 deletion, each tried again in "
                                   "an hour: <CloudError "),
              3u)
        << log;
    EXPECT_EQ(testing::occurrences(log, "<CloudError 99 \"it failed\">\n"), 3u) << log;
}

TEST_F(SentChangesTest, ThreeMissingZoneSavesGiveOneZoneSaveOneRequeueAndThreeSavesBack) {
    insertRows(3);
    markAllUploaded();
    auto engine = makeEngine();
    auto& platform = engine->syncEngine();
    cloud::event::SentRecordZoneChanges sent;
    for (const char* id : {"a", "b", "c"}) {
        sent.failedRecordSaves.push_back(
            {sentRecord(newZone(id)), cloud::CloudError(26, "zone not found")});
    }
    const size_t posts = env.posts().size();

    engine->handleSentRecordZoneChanges(sent, platform);

    EXPECT_EQ(platform.state().pendingDatabaseChanges(),
              ZoneChanges{cloud::PendingDatabaseChange::save(KorvaneSyncEngine::zoneID())});
    EXPECT_EQ(platform.state().pendingRecordZoneChanges(),
              (Changes{save("a"), save("b"), save("c")}));
    EXPECT_EQ(env.posts().size(), posts + 1);
    EXPECT_EQ(dataService->getTotalNotUploadedHistoryCount(false), 3);
}

TEST_F(SentChangesTest, AFullStoreRefusingABatchIsLoggedOnceWithTheCount) {
    insertRows(3);
    auto engine = makeEngine();
    cloud::event::SentRecordZoneChanges sent;
    for (const char* id : {"a", "b", "c"}) {
        sent.failedRecordSaves.push_back(
            {sentRecord(newZone(id)), cloud::CloudError(cloud::code::quotaExceeded, "full")});
    }

    engine->handleSentRecordZoneChanges(sent, engine->syncEngine());
    // The batch after it in the same send, refused alike during the same pause.
    sent.failedRecordSaves.erase(sent.failedRecordSaves.begin() + 1, sent.failedRecordSaves.end());
    engine->handleSentRecordZoneChanges(sent, engine->syncEngine());
    engine->handleEvent(cloud::event::DidSendChanges{}, engine->syncEngine());

    const std::string log = engineLog();
    EXPECT_EQ(testing::occurrences(log, "the cloud store is full"), 1u) << log;
    // The send's outcome counts them as refused.
    EXPECT_EQ(testing::occurrences(
                  log, " sent 0 commands and 0 deletions to the cloud store, 4 changes refused\n"),
              1u)
        << log;
    EXPECT_EQ(
        testing::occurrences(
            log, "the cloud store is full, pausing uploads for an hour (3 records not saved)\n"),
        1u)
        << log;
    EXPECT_EQ(engine->uploadsPausedUntil(), std::optional(clock.now() + 1h));
}

TEST_F(SentChangesTest, SavedRecordsAreMarkedWithTheStoresDateElseTheTimeOfHandling) {
    dataService->execute(
        "INSERT INTO history (id, cmd, timestamp, deleted) VALUES ('a', 'ls', 1, 0), "
        "('b', 'ls', 2, 0), ('c', 'ls', 3, 0), ('d', NULL, NULL, 1), ('e', NULL, NULL, 1)");
    auto engine = makeEngine();
    cloud::event::SentRecordZoneChanges sent;
    auto modified = sentRecord(newZone("a"));
    modified.creationDate = clock.now() - 200s;
    modified.modificationDate = clock.now() - 100s;
    auto created = sentRecord(newZone("b"));
    created.creationDate = clock.now() - 200s;
    sent.savedRecords = {modified, created, sentRecord(newZone("c"))};
    // A deletion confirmed in the old zone leaves the row alone; in the current zone it marks.
    sent.deletedRecordIDs = {oldZone("d"), newZone("e")};

    engine->handleSentRecordZoneChanges(sent, engine->syncEngine());

    const int64_t now = seconds(clock.now());
    EXPECT_EQ(uploadMark(*dataService, "a"), now - 100);
    EXPECT_EQ(uploadMark(*dataService, "b"), now - 200);
    EXPECT_EQ(uploadMark(*dataService, "c"), now);
    EXPECT_EQ(uploadMark(*dataService, "d"), std::nullopt);
    EXPECT_EQ(uploadMark(*dataService, "e"), now);
}

TEST_F(SentChangesTest, AMarkForARowDeletedMeanwhileLeavesItsTombstoneWaiting) {
    insertRows(1);
    auto engine = makeEngine();
    // The save was sent; then the user deleted the command here.
    dataService->execute(
        "UPDATE history SET cmd = NULL, timestamp = NULL, deleted = 1 WHERE id = 'row-0001'");
    cloud::event::SentRecordZoneChanges sent;
    sent.savedRecords = {sentRecord(newZone("row-0001"))};

    engine->handleSentRecordZoneChanges(sent, engine->syncEngine());

    EXPECT_EQ(uploadMark(*dataService, "row-0001"), std::nullopt);
    EXPECT_EQ(dataService->getTotalNotUploadedHistoryCount(true), 1);
}

TEST_F(SentChangesTest, AFailedMarkIsLoggedAndTheRowKeepsWaiting) {
    insertRows(1);
    auto engine = makeEngine();
    dataService->execute(
        "CREATE TRIGGER refuse BEFORE UPDATE OF uploadedTimestamp ON history "
        "BEGIN SELECT RAISE(ABORT, 'no marks today'); END");

    engine->markRecordUploaded(newZone("row-0001"), clock.now(), false);

    EXPECT_EQ(uploadMark(*dataService, "row-0001"), std::nullopt);
    EXPECT_EQ(testing::occurrences(engineLog(),
                                   "failed to update record to be uploaded history-row-0001. "),
              1u);
}

// The marks of a batch are written together; when that fails, each row is tried on its own.
TEST_F(SentChangesTest, OneRowThatCannotBeMarkedCostsOnlyItsOwnMark) {
    insertRows(3);
    auto engine = makeEngine();
    dataService->execute(
        "CREATE TRIGGER refuse BEFORE UPDATE OF uploadedTimestamp ON history "
        "WHEN new.id = 'row-0002' BEGIN SELECT RAISE(ABORT, 'not this one'); END");
    cloud::event::SentRecordZoneChanges sent;
    for (const char* id : {"row-0001", "row-0002", "row-0003"}) {
        sent.savedRecords.push_back(sentRecord(newZone(id)));
    }

    engine->handleSentRecordZoneChanges(sent, engine->syncEngine());

    EXPECT_EQ(uploadMark(*dataService, "row-0001"), seconds(clock.now()));
    EXPECT_EQ(uploadMark(*dataService, "row-0002"), std::nullopt);
    EXPECT_EQ(uploadMark(*dataService, "row-0003"), seconds(clock.now()));
    EXPECT_EQ(testing::occurrences(engineLog(),
                                   "failed to update record to be uploaded "
                                   "history-row-0002. not this one\n"),
              1u);
    EXPECT_FALSE(dataService->database().connection().isInTransaction());
}

// A sent batch without failures has its marks written by a job of their own, right after its
// event: whatever runs after the event, the event's own queueing included, sees the rows as
// if the event had written them.
TEST_F(SentChangesTest, MarksWrittenAfterTheEventAreThereForWhateverComesNext) {
    struct Case {
        std::string name;
        bool stillPending;  // row-0001 still queued, so the event's queueing reads nothing
        bool failure;       // row-0003's save failed for an unexpected reason
        std::function<void(std::unique_ptr<KorvaneSyncEngine>&)> next;
    };
    const std::vector<Case> cases = {
        {"the next operation", true, false, [](auto& engine) { engine->areUploadsPaused(); }},
        {"the end of the engine", true, false, [](auto& engine) { engine.reset(); }},
        {"the event's own queueing of the next rows", false, false, [](auto&) {}},
        {"an event with a failure, which writes them itself", true, true, [](auto&) {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        dataService->execute("DELETE FROM history");
        insertRows(3);
        auto engine = makeEngine();
        auto& platform = engine->syncEngine();
        dataService->saveSettingNumber("icloud.oldZoneDeleted.v1", 1);
        if (test.stillPending) {
            platform.state().add({save("row-0001")});
        }
        cloud::event::SentRecordZoneChanges sent;
        sent.savedRecords = {sentRecord(newZone("row-0002"))};
        if (test.failure) {
            sent.failedRecordSaves.push_back(
                {sentRecord(newZone("row-0003")), cloud::CloudError(11, "refused")});
        } else {
            sent.savedRecords.push_back(sentRecord(newZone("row-0003")));
        }

        engine->handleEvent(sent, platform);
        // Checked before the engine goes where it stays.
        const Changes pending = platform.state().pendingRecordZoneChanges();
        test.next(engine);

        const int64_t now = seconds(clock.now());
        EXPECT_EQ(uploadMark(*dataService, "row-0001"), std::nullopt);
        EXPECT_EQ(uploadMark(*dataService, "row-0002"), now);
        EXPECT_EQ(uploadMark(*dataService, "row-0003"),
                  test.failure ? std::nullopt : std::optional(now));
        // The rows just sent are never queued again.
        EXPECT_EQ(pending, Changes{save("row-0001")});
        if (engine) {
            clearPending(platform);
        }
    }
}

// A send of many batches, each read while the one before is stored and marked after its
// event, marks every row the store took with the store's time and leaves none waiting. The
// new store holds no record for the tombstones' deletions: each goes up as a record that
// stands for it.
TEST_F(SentChangesTest, ASendOfManyBatchesMarksEveryRowItStored) {
    signIn();
    insertRows(2500, 7);
    dataService->saveSettingNumber("icloud.oldZoneDeleted.v1", 1);
    dataService->execute("UPDATE history SET cmd = NULL, timestamp = NULL WHERE deleted = 1");
    auto engine = makeEngine();
    auto& platform = engine->syncEngine();
    cloud.connect("shared")->saveZone(KorvaneSyncEngine::zoneID(), "setup");
    engine->populateChanges();

    platform.sendChanges();

    EXPECT_TRUE(platform.state().pendingRecordZoneChanges().empty());
    EXPECT_EQ(dataService->getTotalNotUploadedHistoryCount(false), 0);
    const auto stored = storedRecords(KorvaneSyncEngine::zoneID());
    EXPECT_EQ(stored.size(), 2500u);
    EXPECT_EQ(std::ranges::count_if(stored, KorvaneSyncEngine::standsForDeletion), 2500 / 7);
    for (const auto& record : stored) {
        const std::string id = record.recordID.recordName.substr(std::string("history-").size());
        EXPECT_EQ(uploadMark(*dataService, id), seconds(record.modificationDate.value())) << id;
    }
}

// A store started over has no zone yet: the deletions, which go first, find none and wait,
// unmarked, however many of them (more than one queueing holds) while the saves make the zone;
// then each goes up as a record that stands for it.
TEST_F(SentChangesTest, DeletionsThatFindNoZoneWaitForTheSavesThatMakeIt) {
    signIn();
    insertRows(2200, 2);
    dataService->saveSettingNumber("icloud.oldZoneDeleted.v1", 1);
    dataService->execute("UPDATE history SET cmd = NULL, timestamp = NULL WHERE deleted = 1");
    auto engine = makeEngine();
    auto& platform = engine->syncEngine();
    engine->populateChanges();

    for (int send = 0; send < 5 && dataService->getTotalNotUploadedHistoryCount(false) > 0;
         ++send) {
        platform.sendChanges();
    }

    EXPECT_EQ(dataService->getTotalNotUploadedHistoryCount(false), 0);
    const auto stored = storedRecords(KorvaneSyncEngine::zoneID());
    EXPECT_EQ(stored.size(), 2200u);
    EXPECT_EQ(std::ranges::count_if(stored, KorvaneSyncEngine::standsForDeletion), 1100);
}

// Marks lost after the store took the records (a stop before their job ran) cost only a
// second send: the store refuses the records it has (code 14), which marks them.
TEST_F(SentChangesTest, RowsWhoseMarksWereLostAreMarkedByTheNextSend) {
    signIn();
    insertRows(5);
    dataService->saveSettingNumber("icloud.oldZoneDeleted.v1", 1);
    auto engine = makeEngine();
    auto& platform = engine->syncEngine();
    cloud.connect("shared")->saveZone(KorvaneSyncEngine::zoneID(), "setup");
    engine->populateChanges();
    platform.sendChanges();
    ASSERT_EQ(dataService->getTotalNotUploadedHistoryCount(false), 0);

    dataService->execute("UPDATE history SET uploadedTimestamp = NULL");
    engine->populateChanges();
    platform.sendChanges();

    EXPECT_EQ(dataService->getTotalNotUploadedHistoryCount(false), 0);
    EXPECT_TRUE(platform.state().pendingRecordZoneChanges().empty());
    EXPECT_EQ(cloud.connect("shared")
                  ->fetchZoneChanges(KorvaneSyncEngine::zoneID(), 0, 100, "observer")
                  .modifications.size(),
              5u);
}

// A stop while a batch is in flight ends the send after that batch, which is booked (and
// logged): its rows are marked, and the rest of the queue stays in the saved state. The next start
// sends that rest and then every row still waiting, with no new local change, even when its first
// scan comes between the end of a batch and the handling of its event (the queue is empty then, but
// the rows of that batch have no marks yet).
TEST_F(SentChangesTest, AStopEndsTheSendAfterTheBatchInFlightAndTheNextStartSendsTheRest) {
    signIn();
    insertRows(2500);
    dataService->saveSettingNumber("icloud.oldZoneDeleted.v1", 1);
    cloud.connect("shared")->saveZone(KorvaneSyncEngine::zoneID(), "setup");
    const auto storedCount = [&] {
        return cloud.connect("shared")
            ->fetchZoneChanges(KorvaneSyncEngine::zoneID(), 0, 5000, "observer")
            .modifications.size();
    };
    const auto waiting = [&] { return dataService->getTotalNotUploadedHistoryCount(false); };

    // The first thousand rows go in batches of 400, 400 and 200; the stop comes while the
    // second is in flight.
    saveHold = std::make_shared<cloud::testing::SaveHold>(2);
    auto engine = makeEngine(true);
    ASSERT_TRUE(saveHold->waitUntilHeld());
    engine.reset();
    saveHold.reset();

    // The stopped send says what it sent.
    EXPECT_EQ(testing::occurrences(engineLog(),
                                   "sent 800 commands and 0 deletions to the cloud "
                                   "store\n"),
              1u)
        << engineLog();
    EXPECT_EQ(storedCount(), 800u);
    EXPECT_EQ(waiting(), 2500 - 800);
    EXPECT_EQ(uploadMark(*dataService, "row-1701"), seconds(clock.now()));
    Changes rest;
    for (int i = 1700; i > 1500; --i) {
        char id[16];
        std::snprintf(id, sizeof id, "row-%04d", i);
        rest.push_back(save(id));
    }
    std::atomic<KorvaneSyncEngine*> scanner = nullptr;
    std::atomic<bool> scanned = false;
    beforeEachEvent = [&](const cloud::SyncEvent& event, cloud::SyncEngine& platform) {
        auto* next = scanner.load();
        if (next && std::holds_alternative<cloud::event::SentRecordZoneChanges>(event) &&
            platform.state().pendingRecordZoneChangeCount() == 0 && !scanned.exchange(true)) {
            next->scanForLocalChanges();
        }
    };
    auto next = makeEngine();
    auto& platform = next->syncEngine();
    EXPECT_EQ(platform.state().pendingRecordZoneChanges(), rest);
    scanner = next.get();

    platform.sendChanges();

    EXPECT_TRUE(scanned);
    EXPECT_EQ(waiting(), 0);
    EXPECT_TRUE(platform.state().pendingRecordZoneChanges().empty());
    EXPECT_EQ(storedCount(), 2500u);
}

// Queued saves of rows that no longer wait as saves (uploaded meanwhile, queued twice by an
// earlier run, or deleted meanwhile) are dropped as a batch is read. When they were all that
// was queued, no batch goes out whose event would queue the rows still waiting; the end of the
// send queues them (a tombstone as its deletion) instead of leaving them until the next local
// change.
TEST_F(SentChangesTest, ASendThatOnlyDroppedRowsNoLongerWaitingQueuesTheRowsStillWaiting) {
    const auto observer = startWithQueuedSavesAfter(
        "UPDATE history SET uploadedTimestamp = 7 WHERE id IN ('row-0004', 'row-0005')",
        {"row-0005", "row-0004"});
    EXPECT_EQ(waitingOnceDone(*observer), 0);
    EXPECT_EQ(uploadMark(*observer, "row-0005"), 7);
}

TEST_F(SentChangesTest, ASendThatOnlyDroppedASaveOfANewTombstoneQueuesItsDeletion) {
    const auto observer = startWithQueuedSavesAfter(
        "UPDATE history SET deleted = 1, cmd = NULL WHERE id = 'row-0005'", {"row-0005"});
    EXPECT_EQ(waitingOnceDone(*observer), 0);
}

}  // namespace
}  // namespace korvane
