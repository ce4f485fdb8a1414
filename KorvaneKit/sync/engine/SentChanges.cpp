// The results of sent record changes: upload marks for what reached the store, and each
// failure sorted by its code.

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "KorvaneKit/storage/Transactions.h"
#include "KorvaneKit/support/CountText.h"
#include "KorvaneKit/sync/engine/KorvaneSyncEngine.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using cloud::PendingDatabaseChange;
using cloud::PendingRecordZoneChange;

// How long storage-full pauses saves, and how long a row waits after an unexpected failure.
constexpr auto failureWait = 3600s;

// Codes after which the cloud engine keeps the change and tries it again itself.
bool isRetryable(int code) {
    switch (code) {
        case 3:   // network unavailable
        case 4:   // network failure
        case 6:   // service unavailable
        case 7:   // request rate limited
        case 9:   // not authenticated
        case 20:  // operation cancelled
        case 23:  // zone busy
            return true;
        default:
            return false;
    }
}

// Codes that say a record, or its whole zone, is gone already: a deletion of it is done.
bool isAlreadyGone(int code) {
    return code == cloud::code::unknownItem || code == cloud::code::zoneNotFound ||
           code == cloud::code::userDeletedZone;
}

std::string describe(const cloud::RecordID& recordID) {
    return recordID.zoneID.zoneName + "/" + recordID.recordName;
}

// The store's date of a record: its modification, else its creation.
std::optional<KorvaneSyncEngine::TimePoint> storedDate(const cloud::Record& record) {
    return record.modificationDate ? record.modificationDate : record.creationDate;
}

}  // namespace

void KorvaneSyncEngine::markRecordUploaded(const cloud::RecordID& recordID, TimePoint date,
                                           bool deletion) {
    actor_.run([&] {
        const std::string id = historyID(recordID, recordType);
        const int64_t seconds =
            std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
        try {
            dataService_->updateHistoryRecord(DatabaseValue::fromString(id),
                                              DatabaseValue::fromInt(seconds), deletion);
        } catch (const std::exception& error) {
            log().error("failed to update record to be uploaded {}. {}",
                        Public(recordID.recordName), Public(error.what()));
        }
    });
}

void KorvaneSyncEngine::markRecordsUploaded(const std::vector<Mark>& marks) {
    if (marks.empty()) {
        return;
    }
    // One transaction for a whole batch rather than one commit per row; the marks are the
    // same, in the same order.
    try {
        std::vector<UploadMark> rows;
        rows.reserve(marks.size());
        for (const Mark& mark : marks) {
            rows.push_back(
                {historyIDOfName(mark.recordName, recordType),
                 std::chrono::duration_cast<std::chrono::seconds>(mark.date.time_since_epoch())
                     .count(),
                 mark.deletion});
        }
        WriteTransaction transaction(dataService_->database());
        dataService_->updateHistoryRecords(rows);
        transaction.commit();
        return;
    } catch (const std::exception&) {
        // Rolled back: each row on its own then, so that one bad row costs only its own mark.
    }
    for (const Mark& mark : marks) {
        markRecordUploaded({mark.recordName, zoneID()}, mark.date, mark.deletion);
    }
}

void KorvaneSyncEngine::writeLaterMarks() {
    if (!laterMarks_.empty()) {
        markRecordsUploaded(std::exchange(laterMarks_, {}));
    }
}

void KorvaneSyncEngine::handleSentRecordZoneChanges(const cloud::event::SentRecordZoneChanges& sent,
                                                    cloud::SyncEngine& engine) {
    bookSentRecordZoneChanges(sent, engine, false);
}

void KorvaneSyncEngine::bookSentRecordZoneChanges(const cloud::event::SentRecordZoneChanges& sent,
                                                  cloud::SyncEngine& engine, bool marksLater) {
    actor_.run([&] {
        for (const cloud::Record& record : sent.savedRecords) {
            handedOut_.erase(record.recordID);
        }
        for (const auto& failed : sent.failedRecordSaves) {
            handedOut_.erase(failed.record.recordID);
        }
        for (const cloud::RecordID& recordID : sent.deletedRecordIDs) {
            handedOut_.erase(recordID);
        }
        for (const auto& failed : sent.failedRecordDeletes) {
            handedOut_.erase(failed.first);
        }
        std::vector<Mark> marks;
        marks.reserve(sent.savedRecords.size() + sent.deletedRecordIDs.size());
        for (const cloud::Record& record : sent.savedRecords) {
            const bool deletion = standsForDeletion(record);
            marks.push_back(
                {record.recordID.recordName, storedDate(record).value_or(now()), deletion});
            if (deletion) {
                deletionsToKeep_.erase(historyID(record.recordID, recordType));
                ++sent_.deletions;
            } else {
                ++sent_.commands;
            }
        }
        for (const cloud::RecordID& recordID : sent.deletedRecordIDs) {
            // The old zone's deletions are its one-time clean-up; no row stands behind them.
            if (recordID.zoneID != oldZoneID()) {
                marks.push_back({recordID.recordName, now(), true});
                ++sent_.deletions;
            }
        }
        if (marksLater && sent.failedRecordSaves.empty() && sent.failedRecordDeletes.empty()) {
            // Nothing below writes a row then; the marks follow in a job of their own.
            if (laterMarks_.empty()) {
                actor_.post([this] { writeLaterMarks(); });
            }
            std::ranges::move(marks, std::back_inserter(laterMarks_));
        } else {
            markRecordsUploaded(marks);
        }

        std::vector<PendingDatabaseChange> databaseChanges;
        std::vector<PendingRecordZoneChange> recordChanges;
        bool zoneMissing = false;
        int64_t refusedAsFull = 0;
        // A full store refuses every batch of a send alike: the pause is logged as it starts.
        const bool pausedAsFullAlready =
            pausedByFullStore_ && uploadsPausedUntil_ && *uploadsPausedUntil_ > now();
        // Refusals for an unexpected reason, counted by reason: the store's reason holds
        // nothing of the record, so it is logged as it is, once per batch.
        std::map<std::string, int64_t> refusedSaves;
        std::map<std::string, int64_t> refusedDeletions;
        for (const auto& failed : sent.failedRecordSaves) {
            const cloud::RecordID& recordID = failed.record.recordID;
            const auto pendingSave = PendingRecordZoneChange::save(recordID);
            const int code = failed.error.code();
            if (!isRetryable(code) && standsForDeletion(failed.record)) {
                // Whatever the store said, the tombstone still waits: a store that holds a
                // record of that name now takes the deletion itself.
                deletionsToKeep_.erase(historyID(recordID, recordType));
            }
            if (isRetryable(code)) {
                log().debug("Retryable error saving {}: {}", Private(describe(recordID)),
                            Private(cloud::describe(failed.error)));
            } else if (code == cloud::code::serverRecordChanged) {
                // The store holds this record already; the local row stays as it is.
                markRecordUploaded(recordID, storedDate(failed.record).value_or(now()), false);
                engine.state().remove({pendingSave});
            } else if (code == cloud::code::quotaExceeded) {
                ++refusedAsFull;
                ++sent_.failed;
                uploadsPausedUntil_ = now() + failureWait;
                pausedByFullStore_ = true;
                engine.state().remove({pendingSave});
            } else if (code == cloud::code::zoneNotFound) {
                recordChanges.push_back(pendingSave);
                zoneMissing = true;
            } else if (code == cloud::code::userDeletedZone) {
                ++sent_.failed;
                pauseUploadsAfterZoneDeletion();
                engine.state().remove({pendingSave});
            } else {
                ++refusedSaves[cloud::describe(failed.error)];
                ++sent_.failed;
                retryAfter_[historyID(recordID, recordType)] = now() + failureWait;
                engine.state().remove({pendingSave});
            }
        }
        if (refusedAsFull > 0 && !pausedAsFullAlready) {
            log().error(
                "the cloud store is full, pausing uploads for an hour ({} records not "
                "saved)",
                refusedAsFull);
        }
        if (zoneMissing) {
            // However many saves found the zone missing: one zone save, one requeue.
            databaseChanges.push_back(PendingDatabaseChange::save(zoneID()));
            requeueAllHistory();
        }

        // Whether this batch showed the zone there (a record saved or deleted in it, or a
        // deletion that found the zone but not the record), or missing to a deletion.
        bool zoneSeen =
            std::ranges::any_of(
                sent.savedRecords,
                [](const cloud::Record& record) { return record.recordID.zoneID == zoneID(); }) ||
            std::ranges::any_of(sent.deletedRecordIDs,
                                [](const cloud::RecordID& id) { return id.zoneID == zoneID(); });
        bool deletionsMissedZone = false;
        for (const auto& [recordID, error] : sent.failedRecordDeletes) {
            const int code = error.code();
            if (recordID.zoneID == zoneID() && code == cloud::code::unknownItem) {
                zoneSeen = true;
            }
            if (recordID.zoneID == oldZoneID()) {
                if (!isAlreadyGone(code)) {
                    log().debug("Failed to delete the old copy {}: {}", Private(describe(recordID)),
                                Private(cloud::describe(error)));
                }
            } else if (isRetryable(code)) {
                log().debug("Retryable error deleting {}: {}", Private(describe(recordID)),
                            Private(cloud::describe(error)));
            } else if (code == cloud::code::unknownItem) {
                // The store holds no record of that name: one started over after the cloud
                // data was deleted, or another machine deleted it first. A deletion of nothing
                // leaves nothing there, so machines that join later would never learn of it
                // (and one holding the command would upload it): the deletion goes up as a
                // record instead, which the store keeps.
                deletionsToKeep_.insert(historyID(recordID, recordType));
                recordChanges.push_back(PendingRecordZoneChange::save(recordID));
            } else if (code == cloud::code::zoneNotFound) {
                // Nothing there to delete, and no zone to keep a record that stands for the
                // deletion: marked sent, the deletion would be lost for every machine that
                // joins later (and one holding the command would upload it again). The
                // tombstone stays waiting for the zone instead.
                deletionsMissedZone = true;
            } else if (isAlreadyGone(code)) {
                markRecordUploaded(recordID, now(), true);
            } else {
                ++refusedDeletions[cloud::describe(error)];
                ++sent_.failed;
                retryAfter_[historyID(recordID, recordType)] = now() + failureWait;
                engine.state().remove({PendingRecordZoneChange::remove(recordID)});
            }
        }

        if (zoneSeen) {
            noteZoneExists();
        } else if (deletionsMissedZone && !deletionsWaitForZone_) {
            deletionsWaitForZone_ = true;
            log().notice(
                "the cloud store has no zone for the history yet, deletions wait until it has "
                "one");
        }

        for (const auto& [reason, count] : refusedSaves) {
            log().error("the cloud store refused {}, each tried again in an hour: {}",
                        Public(countText(count, "command", "commands")), Public(reason));
        }
        for (const auto& [reason, count] : refusedDeletions) {
            log().error("the cloud store refused {}, each tried again in an hour: {}",
                        Public(countText(count, "deletion", "deletions")), Public(reason));
        }

        engine.state().add(databaseChanges);
        engine.state().add(recordChanges);
    });
}

}  // namespace korvane
