// Scanning for local changes, queueing uploads, the pauses that hold them back, and the move
// away from the old, unencrypted zone.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

#include "KorvaneKit/sync/engine/KorvaneSyncEngine.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using cloud::PendingDatabaseChange;
using cloud::PendingRecordZoneChange;

// "2026-12-12 20:30:00 +0000"
std::string describe(KorvaneSyncEngine::TimePoint time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

// Whether a number setting reads exactly 1; a failed read counts as not set.
bool isSet(DataService& dataService, const char* key) {
    try {
        return dataService.getSettingNumber(key) == int64_t{1};
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

void KorvaneSyncEngine::scanForLocalChanges() {
    actor_.run([this] {
        try {
            const int64_t version = dataService_->dataVersion();
            if (lastScannedDataVersion_ == version) {
                return;
            }
            lastScannedDataVersion_ = version;
        } catch (const std::exception& error) {
            log().error("failed to read the database data_version, scanning anyway. {}",
                        Public(error.what()));
        }
        const TimePoint current = now();
        if (pausedByFullStore_ && uploadsPausedUntil_ && *uploadsPausedUntil_ > current &&
            (!lastFullStoreRetry_ || *lastFullStoreRetry_ + fullStoreRetryInterval <= current)) {
            // Space may have been freed since: one more try, whose refusal pauses again.
            log().debug("trying the full store again for a new change");
            lastFullStoreRetry_ = current;
            pausedByFullStore_ = false;
            uploadsPausedUntil_.reset();
        }
        populateChanges();
    });
}

void KorvaneSyncEngine::populateChanges() {
    actor_.run([this] {
        if (const auto holdEnd = downloadHoldEnd(now())) {
            log().debug("downloaded new records 10 seconds ago, let's wait for uploading records");
            // The next scan then queues even when no other connection committed meanwhile, and
            // one comes as soon as the quiet time ends.
            lastScannedDataVersion_.reset();
            if (quietTimeEnd_) {
                quietTimeEnd_->arm(*holdEnd);
            }
            return;
        }
        // The next download starts a hold of its own.
        downloadHoldBegan_.reset();
        const bool paused = areUploadsPaused();
        cloud::SyncEngine* engine = nullptr;
        try {
            engine = &syncEngine();
        } catch (const std::exception& error) {
            log().error("failed to create the sync engine. {}", Public(error.what()));
            return;
        }
        const bool oldZoneGone = isOldZoneDeleted();
        if (!paused) {
            queueZoneSaveIfNeeded(*engine);
        }
        if (engine->state().pendingRecordZoneChangeCount() != 0) {
            log().debug("have some pending record zone changes already");
            return;
        }
        const TimePoint current = now();
        std::erase_if(retryAfter_, [&](const auto& entry) { return entry.second <= current; });

        // The rows of the batch just sent must not be queued again.
        writeLaterMarks();
        DatabaseResult waiting;
        try {
            // Tombstones waiting for the zone are left out of the query itself: otherwise a
            // thousand of them would fill every queueing and keep out the saves that make it.
            waiting = dataService_->getNotUploadedHistoryRecords(paused, deletionsWaitForZone_);
        } catch (const std::exception& error) {
            log().error("failed to invoke send changes. {}", Public(error.what()));
        }
        std::vector<PendingRecordZoneChange> changes;
        for (const auto& row : waiting.rows) {
            const std::string* id = row.empty() ? nullptr : row[0].textPointer();
            if (id == nullptr) {
                log().error("skipping a waiting row whose id is not text");
                continue;
            }
            if (retryAfter_.contains(*id)) {
                continue;
            }
            const bool deletion = row.size() > 1 && row[1].number().value_or(0) >= 1;
            cloud::RecordID recordID{SyncEngineKeys::recordNamePrefix + *id, zoneID()};
            if (handedOut_.contains(recordID)) {
                // Its batch's event marks it (or queues it again).
                queueAtEndOfSend_ = true;
                continue;
            }
            if (!deletion) {
                changes.push_back(PendingRecordZoneChange::save(std::move(recordID)));
                continue;
            }
            changes.push_back(PendingRecordZoneChange::remove(std::move(recordID)));
            if (!oldZoneGone) {
                changes.push_back(PendingRecordZoneChange::remove({*id, oldZoneID()}));
            }
        }
        engine->state().add(changes);
        if (!oldZoneGone) {
            queueOldZoneCleanup(*engine);
        }
    });
}

void KorvaneSyncEngine::noteDownloadAt(TimePoint time) {
    if (!downloadHoldBegan_ || !lastRecordDownloadedAt_ ||
        *lastRecordDownloadedAt_ + downloadHold <= time) {
        downloadHoldBegan_ = time;
    }
    lastRecordDownloadedAt_ = time;
}

std::optional<KorvaneSyncEngine::TimePoint> KorvaneSyncEngine::downloadHoldEnd(
    TimePoint time) const {
    if (!lastRecordDownloadedAt_) {
        return std::nullopt;
    }
    // Each download holds uploads for a while after it, but not past the bound of the hold it
    // lengthens: changes made before it began go up then, however many downloads came since.
    TimePoint end = *lastRecordDownloadedAt_ + downloadHold;
    if (downloadHoldBegan_) {
        end = std::min(end, *downloadHoldBegan_ + maxDownloadHold);
    }
    return end > time ? std::optional(end) : std::nullopt;
}

bool KorvaneSyncEngine::areUploadsPaused() {
    return actor_.run([this] {
        if (uploadsPausedUntil_ && *uploadsPausedUntil_ > now()) {
            log().debug("uploads paused until {}", Public(describe(*uploadsPausedUntil_)));
            return true;
        }
        for (const char* key :
             {dbKeyUploadsPausedByZoneDeletion, dbKeyUploadsPausedByAccountChange}) {
            if (isSet(*dataService_, key)) {
                log().debug("uploads paused by {}", Public(key));
                return true;
            }
        }
        return false;
    });
}

void KorvaneSyncEngine::queueZoneSaveIfNeeded(cloud::SyncEngine& engine) {
    // After the user deleted the cloud data the store refuses records until the zone is saved
    // again. Only the resume action ends the pause, so the zone is saved only after it: never
    // on the refusal itself, which would upload the whole history into the cloud just emptied.
    if (isSet(*dataService_, dbKeyZoneNeedsSaving)) {
        engine.state().add({PendingDatabaseChange::save(zoneID())});
    }
}

bool KorvaneSyncEngine::isOldZoneDeleted() {
    if (!oldZoneDeleted_) {
        oldZoneDeleted_ = isSet(*dataService_, dbKeyOldZoneDeleted);
    }
    return *oldZoneDeleted_;
}

void KorvaneSyncEngine::queueOldZoneCleanup(cloud::SyncEngine& engine) {
    actor_.run([&] {
        if (isSet(*dataService_, dbKeyOldZoneCleanup)) {
            return;
        }
        try {
            const auto tombstones =
                dataService_->execute("SELECT id FROM history WHERE deleted = 1");
            std::vector<PendingRecordZoneChange> deletions;
            for (const auto& row : tombstones.rows) {
                if (const std::string* id = row.empty() ? nullptr : row[0].textPointer()) {
                    deletions.push_back(PendingRecordZoneChange::remove({*id, oldZoneID()}));
                }
            }
            engine.state().add(deletions);
            dataService_->saveSettingNumber(dbKeyOldZoneCleanup, 1);
        } catch (const std::exception& error) {
            log().error("failed to queue the old zone cleanup. {}", Public(error.what()));
        }
    });
}

void KorvaneSyncEngine::markOldZoneDeleted() {
    actor_.run([this] {
        if (isOldZoneDeleted()) {
            return;
        }
        log().notice("the old zone is gone");
        oldZoneDeleted_ = true;
        try {
            dataService_->saveSettingNumber(dbKeyOldZoneDeleted, 1);
        } catch (const std::exception& error) {
            log().error("failed to save that the old zone is gone. {}", Public(error.what()));
        }
    });
}

void KorvaneSyncEngine::deleteOldZoneIfMigrated(cloud::SyncEngine& engine) {
    actor_.run([&] {
        if (isOldZoneDeleted() || areUploadsPaused()) {
            return;
        }
        if (engine.state().pendingRecordZoneChangeCount() != 0 ||
            !engine.state().pendingDatabaseChanges().empty()) {
            return;
        }
        try {
            if (dataService_->getTotalNotUploadedHistoryCount(false) != 0) {
                return;
            }
        } catch (const std::exception&) {
            return;
        }
        log().notice("everything is in the encrypted zone, deleting the old zone");
        engine.state().add({PendingDatabaseChange::remove(oldZoneID())});
    });
}

void KorvaneSyncEngine::handleSentDatabaseChanges(const cloud::event::SentDatabaseChanges& sent) {
    actor_.run([&] {
        if (std::ranges::find(sent.savedZones, zoneID()) != sent.savedZones.end()) {
            if (noteZoneExists()) {
                populateChanges();
            }
            try {
                dataService_->saveSettingNumber(dbKeyZoneNeedsSaving, 0);
            } catch (const std::exception& error) {
                // The next queueing saves the zone once more, which does no harm.
                log().error("failed to note that the zone was saved. {}", Public(error.what()));
            }
        }
        if (std::ranges::find(sent.deletedZoneIDs, oldZoneID()) != sent.deletedZoneIDs.end()) {
            markOldZoneDeleted();
            return;
        }
        const auto failed = std::ranges::find_if(
            sent.failedZoneDeletes, [](const auto& entry) { return entry.first == oldZoneID(); });
        if (failed == sent.failedZoneDeletes.end()) {
            return;
        }
        const int code = failed->second.code();
        if (code == cloud::code::zoneNotFound || code == cloud::code::userDeletedZone) {
            markOldZoneDeleted();  // gone either way
        } else {
            log().error("failed to delete the old zone. {}", Public(failed->second.what()));
        }
    });
}

bool KorvaneSyncEngine::noteZoneExists() {
    return actor_.run([this] {
        if (!std::exchange(deletionsWaitForZone_, false)) {
            return false;
        }
        log().notice("the cloud store has a zone for the history now, sending the deletions");
        return true;
    });
}

void KorvaneSyncEngine::pauseUploadsAfterAccountChange(cloud::SyncEngine& engine) {
    actor_.run([&] {
        // A machine set up by hand may have no application open to show the pause: the log
        // says what stopped and how to end it.
        log().notice(
            "uploads are paused after the change of account (deletions still go) until you "
            "resume them: “Upload History to This Account” in Korvane's Preferences");
        try {
            dataService_->saveSettingNumber(dbKeyUploadsPausedByAccountChange, 1);
        } catch (const std::exception& error) {
            log().error("failed to pause uploads after the account change. {}",
                        Public(error.what()));
        }
        std::vector<PendingRecordZoneChange> saves;
        for (const auto& change : engine.state().pendingRecordZoneChanges()) {
            if (change.kind == PendingRecordZoneChange::Kind::saveRecord) {
                saves.push_back(change);
            }
        }
        engine.state().remove(saves);
    });
}

void KorvaneSyncEngine::pauseUploadsAfterZoneDeletion() {
    actor_.run([this] {
        log().notice(
            "the cloud store's data was deleted, pausing uploads (deletions still go) until you "
            "resume them: “Upload Again” in Korvane's Preferences");
        try {
            dataService_->saveSettingNumber(dbKeyUploadsPausedByZoneDeletion, 1);
            dataService_->saveSettingNumber(dbKeyZoneNeedsSaving, 1);
        } catch (const std::exception& error) {
            log().error("failed to pause uploads. {}", Public(error.what()));
        }
    });
}

void KorvaneSyncEngine::requeueAllHistory() {
    actor_.run([this] {
        try {
            dataService_->clearAllUploadedRecords();
        } catch (const std::exception&) {
            log().error("failed to clear all uploadTimestamp");
        }
    });
}

}  // namespace korvane
