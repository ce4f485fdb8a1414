#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/cloud/Clock.h"
#include "KorvaneKit/platform/cloud/CloudSetup.h"
#include "KorvaneKit/platform/cloud/SyncEngine.h"
#include "KorvaneKit/platform/cloud/postgres/ServerBackend.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/support/SerialExecutor.h"
#include "KorvaneKit/sync/SyncEngineKeys.h"

namespace korvane {

// What a KorvaneSyncEngine runs on besides its database.
struct KorvaneSyncEngineEnvironment {
    using EngineFactory =
        std::function<std::unique_ptr<cloud::SyncEngine>(cloud::SyncEngine::Configuration)>;

    // The cloud set-up the cloud engine reads.
    cloud::CloudEnvironment cloud = cloud::cloudEnvironmentWithServers();
    // Every "now" of the engine: the download hold, pauses, retry waits.
    cloud::Clock* clock = &cloud::Clock::system();
    // Builds the cloud engine from its configuration; the cloud layer's own when empty.
    EngineFactory makeEngine;
};

// Keeps the history table of the shared database in step with the user's private cloud
// database: wraps the cloud layer's engine and is its delegate, queues local changes for
// upload, turns rows into records and back, and keeps the cloud engine's state in the
// settings table.
//
// Every operation runs on the object's own serial executor, one at a time; an operation
// called from another operation runs inline. Operations never throw: each logs its failure
// under the category "KorvaneSyncEngine" and returns. None of the fields below outlives the
// object; what must survive a restart lives in the settings table (SyncEngineKeys.h).
class KorvaneSyncEngine final : public cloud::SyncEngineDelegate {
  public:
    using TimePoint = cloud::Clock::TimePoint;
    using Environment = KorvaneSyncEngineEnvironment;

    // Starts building the cloud engine at once, on the executor, so that the first scan does
    // not wait for it. `automatic` lets the cloud engine fetch and send on its own.
    KorvaneSyncEngine(bool automatic, std::shared_ptr<DataService> dataService,
                      Environment environment = {});
    // Waits for the operations still queued, then stops the cloud engine.
    ~KorvaneSyncEngine() override;
    KorvaneSyncEngine(const KorvaneSyncEngine&) = delete;
    KorvaneSyncEngine& operator=(const KorvaneSyncEngine&) = delete;

    // Names shared with the rest of the system (SyncEngineKeys.h).
    static constexpr const char* dbKeyLastDownloadedRecordAt =
        SyncEngineKeys::dbKeyLastDownloadedRecordAt;
    static constexpr const char* dbKeyUploadsPausedByZoneDeletion =
        SyncEngineKeys::dbKeyUploadsPausedByZoneDeletion;
    static constexpr const char* dbKeyUploadsPausedByAccountChange =
        SyncEngineKeys::dbKeyUploadsPausedByAccountChange;
    static constexpr const char* dbKeyAccountUser = SyncEngineKeys::dbKeyAccountUser;
    static constexpr const char* dbKeyOldZoneCleanup = SyncEngineKeys::dbKeyOldZoneCleanup;
    static constexpr const char* dbKeyOldZoneDeleted = SyncEngineKeys::dbKeyOldZoneDeleted;
    static constexpr const char* serializationKey = SyncEngineKeys::serializationKey;
    static constexpr const char* recordType = SyncEngineKeys::recordType;
    // The zone of uploaded records, and the zone of the earlier, unencrypted ones.
    static const cloud::RecordZoneID& zoneID();
    static const cloud::RecordZoneID& oldZoneID();
    static const Logger& log();

    // The cloud engine, built on first use; exactly one per object however many callers wait
    // for it. Throws only when the cloud engine cannot be built.
    cloud::SyncEngine& syncEngine();

    // Saved state --------------------------------------------------------------------------

    // The state stored under serializationKey; none when it is missing or unusable (logged).
    std::optional<cloud::StateSerialization> loadStateSerialization();
    // Stores `state` under serializationKey, unless state saving is suspended.
    void saveStateSerialization(const cloud::StateSerialization& state);

    // Queueing of uploads --------------------------------------------------------------------

    // Queues uploads when another connection committed since the last scan.
    void scanForLocalChanges();
    // Queues at most 1000 waiting rows (tombstones first, then newest first) unless uploads
    // are held back; only tombstones while uploads are paused.
    void populateChanges();
    // Whether any pause holds: the in-memory one, or one of the two persistent ones.
    bool areUploadsPaused();
    // Once per database: queues the deletion in the old zone of every local tombstone.
    void queueOldZoneCleanup(cloud::SyncEngine& engine);
    // Records that the old zone is gone.
    void markOldZoneDeleted();
    // Queues the deletion of the old zone once nothing waits for upload.
    void deleteOldZoneIfMigrated(cloud::SyncEngine& engine);
    // Books the outcome of sent zone changes for the old zone.
    void handleSentDatabaseChanges(const cloud::event::SentDatabaseChanges& sent);
    // Pauses uploads for good (until the user resumes) and drops the pending saves.
    void pauseUploadsAfterAccountChange(cloud::SyncEngine& engine);
    // Pauses uploads for good (until the user resumes); pending changes stay.
    void pauseUploadsAfterZoneDeletion();
    // Makes every row wait for upload again.
    void requeueAllHistory();

    // In-memory holds, set as sent and fetched changes are booked.
    void setLastRecordDownloadedAt(TimePoint time);
    void setUploadsPausedUntil(TimePoint time);
    void setRetryAfter(const std::string& historyID, TimePoint time);
    // From now on no state is saved, so that the next start fetches again what failed.
    void suspendStateSaving();

    // Record format ---------------------------------------------------------------------------

    // The record to upload for `recordID` (in zoneID()), from the row's current content; none
    // when the row is gone, uploaded, a tombstone or unreadable.
    std::optional<cloud::Record> record(const cloud::RecordID& recordID);
    // The columns and values of the row that a fetched record (of either type) gives; none
    // when it gives no row.
    std::optional<FetchedHistoryRecord> historyRow(const cloud::Record& record);
    // The history id a record stands for: the part after the first "-" of an encrypted
    // record's name, the whole name of a legacy one.
    static std::string historyID(const cloud::RecordID& recordID, const std::string& recordType);

    // Delegate of the cloud engine ---------------------------------------------------------

    // The pending record changes inside the context's scope, in pending order, as a batch;
    // a save whose row gives no record leaves the pending changes.
    std::optional<cloud::RecordZoneChangeBatch> nextRecordZoneChangeBatch(
        const cloud::SendChangesContext& context, cloud::SyncEngine& engine) override;
    // Events are not acted on yet: the operations above are called directly.
    void handleEvent(const cloud::SyncEvent& event, cloud::SyncEngine& engine) override;

  private:
    std::unique_ptr<cloud::SyncEngine> makeSyncEngine();
    bool isOldZoneDeleted();
    TimePoint now() const { return clock_.now(); }

    // Declared first so that it goes last: the cloud engine's threads may still call the
    // delegate, and so the executor, while the cloud engine stops.
    SerialExecutor actor_;

    // Guarded by running on `actor_`.
    std::optional<TimePoint> lastRecordDownloadedAt_;
    std::optional<TimePoint> uploadsPausedUntil_;
    std::map<std::string, TimePoint> retryAfter_;
    bool stateSavingSuspended_ = false;
    std::optional<bool> oldZoneDeleted_;
    std::unique_ptr<cloud::SyncEngine> syncEngine_;
    const bool automatic_;
    std::shared_ptr<DataService> dataService_;
    std::optional<int64_t> lastScannedDataVersion_;

    cloud::CloudEnvironment cloudEnvironment_;
    cloud::Clock& clock_;
    Environment::EngineFactory makeEngine_;
};

}  // namespace korvane
