#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/cloud/Clock.h"
#include "KorvaneKit/platform/cloud/CloudSetup.h"
#include "KorvaneKit/platform/cloud/SyncEngine.h"
#include "KorvaneKit/platform/cloud/postgres/ServerBackend.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/support/NotificationCenter.h"
#include "KorvaneKit/support/SerialExecutor.h"
#include "KorvaneKit/sync/SyncEngineKeys.h"
#include "KorvaneKit/sync/engine/EngineFactory.h"
#include "KorvaneKit/sync/engine/WakeTimer.h"

namespace korvane {

// What a KorvaneSyncEngine runs on besides its database.
struct KorvaneSyncEngineEnvironment {
    using EngineFactory = SyncEngineFactory;

    // The cloud set-up the cloud engine reads.
    cloud::CloudEnvironment cloud = cloud::cloudEnvironmentWithServers();
    // Every "now" of the engine: the download hold, pauses, retry waits.
    cloud::Clock* clock = &cloud::Clock::system();
    // Builds the cloud engine from its configuration; the cloud layer's own when empty.
    EngineFactory makeEngine;
    // Where the start and the end of each fetch are announced.
    NotificationCenter* notificationCenter = &NotificationCenter::defaultCenter();
};

// Keeps the history table of the shared database in step with the user's private cloud
// database: wraps the cloud layer's engine and is its delegate, queues local changes for
// upload, turns rows into records and back, and keeps the cloud engine's state in the
// settings table.
//
// Every operation runs on the object's own serial executor, one at a time; an operation
// called from another operation runs inline. Operations never throw (but for the write of
// fetched records, which the cloud engine then fetches again): each logs its failure under the
// category "KorvaneSyncEngine" and returns. None of the fields below outlives the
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
    static constexpr const char* dbKeyZoneNeedsSaving = SyncEngineKeys::dbKeyZoneNeedsSaving;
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
    // Stores `state` under serializationKey.
    void saveStateSerialization(const cloud::StateSerialization& state);

    // Queueing of uploads --------------------------------------------------------------------

    // Queues uploads when another connection committed since the last scan. After a pause
    // caused by a full store, such a commit (a new command, perhaps recorded after space was
    // freed) ends the pause for one more try, at most every fullStoreRetryInterval.
    void scanForLocalChanges();
    static constexpr auto fullStoreRetryInterval = std::chrono::minutes(5);
    static constexpr auto downloadHold = std::chrono::seconds(10);
    static constexpr auto maxDownloadHold = std::chrono::seconds(30);
    // Queues at most 1000 waiting rows (tombstones first, then newest first) unless uploads
    // are held back; only tombstones while uploads are paused. Held back by a download, it
    // looks again as soon as the quiet time after it ends. Each download holds uploads for
    // downloadHold, but downloads that follow each other hold them for at most maxDownloadHold
    // from the first, so that another machine recording steadily cannot hold them for ever. Queues
    // the save of the current zone first when the user deleted it and uploads are no longer paused.
    // A row of a batch the cloud engine took and has not reported yet is left out (see handedOut_).
    void populateChanges();
    // Whether any pause holds: the in-memory one, or one of the two persistent ones.
    bool areUploadsPaused();
    // Once per database: queues the deletion in the old zone of every local tombstone.
    void queueOldZoneCleanup(cloud::SyncEngine& engine);
    // Records that the old zone is gone.
    void markOldZoneDeleted();
    // Queues the deletion of the old zone once nothing waits for upload.
    void deleteOldZoneIfMigrated(cloud::SyncEngine& engine);
    // Books the outcome of sent zone changes: the old zone's deletion, the current zone's save.
    void handleSentDatabaseChanges(const cloud::event::SentDatabaseChanges& sent);
    // The zone is there (saved here, or made by another machine): deletions that waited for it
    // are queued again at the next queueing. Whether any waited.
    bool noteZoneExists();
    // Pauses uploads for good (until the user resumes) and drops the pending saves.
    void pauseUploadsAfterAccountChange(cloud::SyncEngine& engine);
    // Pauses uploads for good (until the user resumes) and notes that the zone must be saved
    // again before anything goes into it; pending changes stay.
    void pauseUploadsAfterZoneDeletion();
    // Makes every row wait for upload again.
    void requeueAllHistory();

    // In-memory holds, set as sent and fetched changes are booked. A download time starts a
    // hold of uploads, or lengthens the one in force (see populateChanges()).
    void setLastRecordDownloadedAt(TimePoint time);
    void setUploadsPausedUntil(TimePoint time);
    void setRetryAfter(const std::string& historyID, TimePoint time);
    std::optional<TimePoint> lastRecordDownloadedAt();
    std::optional<TimePoint> uploadsPausedUntil();
    std::optional<TimePoint> retryAfter(const std::string& historyID);

    // Results of sent changes ----------------------------------------------------------------

    // Books a sent batch: marks what reached the store, and sorts each failure by its code
    // into left to the cloud engine, done, storage full (an hour's pause of saves), zone
    // missing (zone saved again and everything requeued, once per event), zone deleted by
    // the user (persistent pause), or unexpected (that row waits an hour).
    void handleSentRecordZoneChanges(const cloud::event::SentRecordZoneChanges& sent,
                                     cloud::SyncEngine& engine);
    // A failed deletion in the current zone whose record the store does not hold (code 11) goes
    // up again as a record that stands for it (deletionsToKeep_).
    //
    // Sets the upload mark of the row behind `recordID` to `date` (whole seconds), only while
    // the row is still a tombstone (`deletion`) or still not one. A failure is logged.
    void markRecordUploaded(const cloud::RecordID& recordID, TimePoint date, bool deletion);

    // Events and accounts ----------------------------------------------------------------------

    // Compares the signed-in user with the stored one: another user, or any switch, pauses
    // uploads and drops the pending saves; every sign-in and switch stores the user and
    // queues; a sign-out only stores the user it left.
    void handleAccountChange(const cloud::event::AccountChange& change, cloud::SyncEngine& engine);
    // Stores the record name of `user` as the account user. A failure is logged.
    void saveAccountUser(const cloud::RecordID& user);
    // Logs what the send that just ended did (sent_) and starts over.
    void logSent();
    // Logs what the fetch that just ended brought (fetched_) as one line, or holds its counts
    // while fetches follow each other: another machine uploading its history is one batch
    // per fetch when this machine keeps pace, and its counts are logged once they stop
    // coming for fetchedLineQuiet, at most fetchedLineLongest after the run's last line, and
    // when the engine stops. The first fetch of a run is logged at once.
    void noteFetchEnded();
    // Logs the held fetched counts, if any, and starts over.
    void logHeldFetched();
    static constexpr auto fetchedLineQuiet = std::chrono::seconds(10);
    static constexpr auto fetchedLineLongest = std::chrono::minutes(1);

    // Fetched changes --------------------------------------------------------------------------

    // Acts on deleted zones: the current zone by reason (pause, or requeue everything after an
    // encrypted-data reset), the old zone as gone.
    void handleFetchedDatabaseChanges(const cloud::event::FetchedDatabaseChanges& fetched);
    // Writes the fetched history records and deletions in one transaction and notes the
    // download; a record that stands for a deletion (SyncEngineKeys::deletedKey) counts as
    // one. When that fails it throws, so that the cloud engine fetches them again at its
    // next try.
    void handleFetchedRecordZoneChanges(const cloud::event::FetchedRecordZoneChanges& fetched);
    // Keeps the time of this download, in memory and under dbKeyLastDownloadedRecordAt.
    void noteRecordsDownloaded();

    // Record format ---------------------------------------------------------------------------

    // The record to upload for `recordID` (in zoneID()), from the row's current content; none
    // when the row is gone, uploaded, unreadable, or a tombstone (except one of
    // deletionsToKeep_, which gives the record that stands for its deletion).
    std::optional<cloud::Record> record(const cloud::RecordID& recordID);
    // The records of several rows at once, read in one query: those of `recordIDs` that give
    // one, by record id. `noLongerWaiting`, when given, is set when the query found some of the
    // rows uploaded, gone or turned into tombstones.
    std::map<cloud::RecordID, cloud::Record> records(const std::vector<cloud::RecordID>& recordIDs,
                                                     bool* noLongerWaiting = nullptr);
    // The columns and values of the row that a fetched record (of either type) gives; none
    // when it gives no row.
    std::optional<FetchedHistoryRecord> historyRow(const cloud::Record& record);
    // Whether a record stands for the deletion of its row (SyncEngineKeys::deletedKey).
    static bool standsForDeletion(const cloud::Record& record);
    // The history id a record stands for: the part after the first "-" of an encrypted
    // record's name, the whole name of a legacy one.
    static std::string historyID(const cloud::RecordID& recordID, std::string_view recordType);

    // Delegate of the cloud engine ---------------------------------------------------------

    // The pending record changes inside the context's scope, in pending order, as a batch
    // whose records are read in one query; a save whose row gives no record leaves the
    // pending changes.
    std::optional<cloud::RecordZoneChangeBatch> nextRecordZoneChangeBatch(
        const cloud::SendChangesContext& context, cloud::SyncEngine& engine) override;
    // Hands each event to its handler and returns once it is handled, except for the upload
    // marks of a sent batch without failures: those follow in a job of their own, ahead of
    // every later operation (see laterMarks_). The start and the end of a fetch are posted as
    // SyncEngineKeys::syncStarted and syncFinished. Throws when fetched records could not be
    // written, so that the cloud engine keeps its position before them.
    void handleEvent(const cloud::SyncEvent& event, cloud::SyncEngine& engine) override;

  private:
    std::unique_ptr<cloud::SyncEngine> makeSyncEngine();
    void dispatch(const cloud::SyncEvent& event, cloud::SyncEngine& engine);
    // historyID() of a record of that name.
    static std::string historyIDOfName(const std::string& name, std::string_view recordType);
    // A mark by record name: the row's id comes from the name alone.
    struct Mark {
        std::string recordName;
        TimePoint date;
        bool deletion;
    };
    // The marks of one sent batch, in order, in one transaction; row by row, each failure
    // logged, when that transaction fails.
    void markRecordsUploaded(const std::vector<Mark>& marks);
    // handleSentRecordZoneChanges(), with the marks of a batch without failures written by a
    // job of their own when `marksLater` is set (see laterMarks_).
    void bookSentRecordZoneChanges(const cloud::event::SentRecordZoneChanges& sent,
                                   cloud::SyncEngine& engine, bool marksLater);
    // Writes laterMarks_, if any.
    void writeLaterMarks();
    void queueZoneSaveIfNeeded(cloud::SyncEngine& engine);
    // What one column of a read gives a record, decided once per read rather than per row.
    struct ColumnUse {
        enum class Kind { unknown, skipped, deletedFlag, text, number, unexpected };
        Kind kind;
        const std::string* name;
        const std::string* type;  // for a column of the schema
    };
    static std::vector<ColumnUse> columnUses(const std::vector<std::string>& names,
                                             const std::map<std::string, SchemaColumn>& schema);
    // The record of a read row; its texts are moved into the record.
    std::optional<cloud::Record> recordFromRow(const cloud::RecordID& recordID,
                                               const std::vector<ColumnUse>& columns,
                                               std::vector<DatabaseValue>& row);
    bool isOldZoneDeleted();
    // Notes a download at `time`: the hold of uploads it starts, or lengthens.
    void noteDownloadAt(TimePoint time);
    // When the hold of uploads in force at `time` ends; none when none holds them.
    std::optional<TimePoint> downloadHoldEnd(TimePoint time) const;
    TimePoint now() const { return clock_.now(); }

    // Declared first so that it goes last: the cloud engine's threads may still call the
    // delegate, and so the executor, while the cloud engine stops.
    SerialExecutor actor_;

    // Guarded by running on `actor_`.
    //
    // The marks of a sent batch while the cloud engine sends: written by a job posted with
    // them, which runs right after the handling of the sent event, so that they go into the
    // database while the cloud engine stores its next batch rather than before it. Every
    // operation asked for after the event was handled runs after that job. One asked for by
    // another thread while it was handled may run before it, as it might have run before the
    // event itself; the one that reads the waiting rows, populateChanges(), writes them first
    // anyway, as it does within the event's own job. The store has the records before
    // they are marked, so a crash meanwhile costs only the marks: those rows wait again, and
    // their next save finds the records stored (code 14), which marks them.
    std::vector<Mark> laterMarks_;
    // The records of the batches handed to the cloud engine during a send whose sent event has
    // not been handled yet. The cloud engine takes a batch's changes out of the pending ones
    // before it reports the batch, so a scan that runs in between finds the queue empty while
    // the rows of that batch still wait for their marks: queued again, they would be dropped
    // as uploaded once marked, and a send that ends on dropped changes reports no batch whose
    // event would queue the rows still waiting. Emptied at the start and the end of each send.
    std::set<cloud::RecordID> handedOut_;
    // Set when a queueing left out a row of handedOut_, or a batch dropped queued saves of
    // rows that no longer wait (uploaded meanwhile, or saved twice in the queue of an earlier
    // run): either may have left the queue empty with rows still waiting, and with no sent
    // event to queue them. The end of the send then queues again.
    bool queueAtEndOfSend_ = false;
    // What one send or one fetch did, logged as one line at its end (an upload of the whole
    // history is many batches).
    struct Tally {
        int64_t commands = 0;
        int64_t deletions = 0;
        // Refused for good: not tried again (a full store, an unexpected error).
        int64_t failed = 0;
        bool empty() const { return commands == 0 && deletions == 0 && failed == 0; }
        Tally& operator+=(const Tally& other) {
            commands += other.commands;
            deletions += other.deletions;
            failed += other.failed;
            return *this;
        }
    };
    Tally sent_;
    Tally fetched_;
    // The run of fetches that follow each other (see noteFetchEnded()): the counts not logged
    // yet, when its last fetch that brought something ended, and when its last line went out.
    Tally heldFetched_;
    std::optional<TimePoint> lastFetchedAt_;
    std::optional<TimePoint> fetchedLoggedAt_;
    std::optional<TimePoint> lastRecordDownloadedAt_;
    // When the downloads holding uploads back began to: set by the first download of a hold,
    // cleared when a queueing gets past the hold. Bounds the hold however often downloads
    // lengthen it.
    std::optional<TimePoint> downloadHoldBegan_;
    std::optional<TimePoint> uploadsPausedUntil_;
    // Whether the store's refusal for lack of space set uploadsPausedUntil_, and when a new
    // command last ended such a pause for one more try.
    bool pausedByFullStore_ = false;
    std::optional<TimePoint> lastFullStoreRetry_;
    std::map<std::string, TimePoint> retryAfter_;
    // Rows whose deletion found no record in the store (one started over, or a record another
    // machine deleted first): each goes up as a record that stands for its deletion
    // (SyncEngineKeys::deletedKey) instead, which the store keeps. Lost with the process: the
    // tombstone still waits then, and its next deletion meets the store's answer again.
    std::set<std::string> deletionsToKeep_;
    // Set when the store answered a deletion that the zone is missing (a store started over
    // after the cloud data was deleted): the store could keep no record of it then, so the
    // tombstones stay waiting and are not queued until the zone is seen to exist (saved here,
    // or records of it saved or fetched), and then go up as records that stand for them. A
    // deletion never makes the zone itself: in a zone the user deleted, that would let
    // machines that have not paused yet upload their history into the emptied store. Lost
    // with the process: the next deletion meets the store's answer again.
    bool deletionsWaitForZone_ = false;
    std::optional<bool> oldZoneDeleted_;
    std::unique_ptr<cloud::SyncEngine> syncEngine_;
    const bool automatic_;
    std::shared_ptr<DataService> dataService_;
    std::optional<int64_t> lastScannedDataVersion_;
    // Set when the object goes: events that arrive while the cloud engine stops are not acted
    // on, except that the outcome of a batch it sent is booked (its marks written), and no new
    // cloud engine is built.
    bool stopping_ = false;

    cloud::CloudEnvironment cloudEnvironment_;
    cloud::Clock& clock_;
    Environment::EngineFactory makeEngine_;
    NotificationCenter& notificationCenter_;
    // Wakes populateChanges() when the quiet time after a download ends; used and stopped on
    // the executor.
    std::unique_ptr<WakeTimer> quietTimeEnd_;
    // Logs the held fetched counts once fetches stopped coming; used and stopped on the
    // executor.
    std::unique_ptr<WakeTimer> fetchedLineDue_;
};

}  // namespace korvane
