// Changes fetched from the cloud: deleted zones, and the history records that other machines
// saved or deleted.

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>

#include "KorvaneKit/platform/ProcessNotification.h"
#include "KorvaneKit/sync/engine/KorvaneSyncEngine.h"

namespace korvane {
namespace {

// Both the current and the legacy record type carry history rows. Records of any other type are
// skipped when upserts and deletions are collected.
bool isHistoryType(const std::string& recordType) {
    return recordType == SyncEngineKeys::recordType ||
           recordType == SyncEngineKeys::legacyRecordType;
}

}  // namespace

// Runs on the actor. A listed modification of this engine's zone marks the zone as existing before
// any deletion is looked at. A deletion of that zone either pauses uploads or requeues all
// history, and a deletion of the old zone is only recorded.
void KorvaneSyncEngine::handleFetchedDatabaseChanges(
    const cloud::event::FetchedDatabaseChanges& fetched) {
    actor_.run([&] {
        if (std::ranges::find(fetched.modifications, zoneID()) != fetched.modifications.end()) {
            noteZoneExists();
        }
        for (const cloud::ZoneDeletion& deletion : fetched.deletions) {
            const std::string& name = deletion.zoneID.zoneName;
            if (name == zoneID().zoneName) {
                // Deleted and purged are handled alike, while an encrypted-data reset keeps the
                // zone and sends every history row again.
                switch (deletion.reason) {
                    case cloud::ZoneDeletionReason::deleted:
                    case cloud::ZoneDeletionReason::purged:
                        pauseUploadsAfterZoneDeletion();
                        break;
                    case cloud::ZoneDeletionReason::encryptedDataReset:
                        log().notice(
                            "the cloud store's encrypted data was reset, re-queuing all history "
                            "for upload");
                        requeueAllHistory();
                        break;
                }
            } else if (name == oldZoneID().zoneName) {
                markOldZoneDeleted();
            } else {
                log().debug("Received deletion for ignored zone: {}", Private(name));
            }
        }
    });
}

// Gathers one fetched batch into upserts and deletions and writes them in a single
// applyFetchedHistory call. A failure is rethrown so that the batch is not counted as handled.
void KorvaneSyncEngine::handleFetchedRecordZoneChanges(
    const cloud::event::FetchedRecordZoneChanges& fetched) {
    actor_.run([&] {
        std::vector<FetchedHistoryRecord> upserts;
        std::vector<std::string> deletions;
        // Checked over every modification before the type filter, so a record of any type in this
        // zone shows that the zone exists.
        if (std::ranges::any_of(fetched.modifications, [](const cloud::Record& record) {
                return record.recordID.zoneID == zoneID();
            })) {
            noteZoneExists();
        }
        for (const cloud::Record& record : fetched.modifications) {
            if (!isHistoryType(record.recordType)) {
                continue;
            }
            // A history record whose encrypted deleted flag is 1 or more becomes a deletion of its
            // history id. A record that historyRow refuses, such as a legacy record whose row
            // already exists, adds nothing.
            if (standsForDeletion(record)) {
                deletions.push_back(historyID(record.recordID, record.recordType));
            } else if (auto row = historyRow(record)) {
                upserts.push_back(std::move(*row));
            }
        }
        for (const cloud::RecordDeletion& deletion : fetched.deletions) {
            if (isHistoryType(deletion.recordType)) {
                deletions.push_back(historyID(deletion.recordID, deletion.recordType));
            }
        }
        // With nothing to write, the counters stay as they are and no download time is noted.
        if (upserts.empty() && deletions.empty()) {
            return;
        }
        try {
            dataService_->applyFetchedHistory(upserts, deletions);
        } catch (const std::exception& error) {
            // The cloud engine then keeps its position before these records and fetches them
            // again at its next try; it logs the failure.
            throw std::runtime_error(
                std::string("cannot save the fetched records, they will be fetched again: ") +
                error.what());
        }
        // Counted only after a successful write. These tallies feed the fetched line logged when a
        // fetch ends.
        fetched_.commands += static_cast<int64_t>(upserts.size());
        fetched_.deletions += static_cast<int64_t>(deletions.size());
        if (!deletions.empty()) {
            // Not historyChanged: nothing waits for upload. The application has read the
            // deleted commands into its statistics and must let go of them.
            dataService_->database().env().notifier().post(
                ProcessNotification::historyDeletionsFetched());
        }
        noteRecordsDownloaded();
    });
}

void KorvaneSyncEngine::noteRecordsDownloaded() {
    actor_.run([this] {
        const TimePoint time = now();
        noteDownloadAt(time);
        // Stored as fractional seconds since the clock's epoch, so 90 seconds and 500 milliseconds
        // are saved as 90.5.
        const double seconds = std::chrono::duration<double>(time.time_since_epoch()).count();
        try {
            dataService_->saveSettingReal(dbKeyLastDownloadedRecordAt, seconds);
        } catch (const std::exception&) {
            // Only logged. The fetched rows are already written and stay applied.
            log().error("failed to save dbsync.lastdownloadedrecordate");
        }
    });
}

}  // namespace korvane
