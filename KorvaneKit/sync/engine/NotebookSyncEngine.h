#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "KorvaneKit/notebooks/NotebookMirrorFile.h"
#include "KorvaneKit/platform/Env.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/cloud/Clock.h"
#include "KorvaneKit/platform/cloud/CloudSetup.h"
#include "KorvaneKit/platform/cloud/SyncEngine.h"
#include "KorvaneKit/platform/cloud/postgres/ServerBackend.h"
#include "KorvaneKit/support/SerialExecutor.h"
#include "KorvaneKit/sync/engine/EngineFactory.h"

namespace korvane {

// What a NotebookSyncEngine runs on besides its store file.
struct NotebookSyncEngineEnvironment {
    using EngineFactory = SyncEngineFactory;

    cloud::CloudEnvironment cloud = cloud::cloudEnvironmentWithServers();
    cloud::Clock* clock = &cloud::Clock::system();
    // Builds the cloud engine; the cloud layer's own when empty.
    EngineFactory makeEngine;
    // Where notebooksFetched is posted after each batch written into the store.
    Env* env = &Env::defaultEnv();
    // Whether the history's uploads are paused (a change of account, a deletion of the cloud
    // data, a full store): notebook saves wait as long, deletions still go. Never when empty.
    std::function<bool()> uploadsPaused;
    // Pauses the history's uploads as a deletion of its own cloud data does, until the user
    // resumes; called when the notebooks' cloud data was deleted. Nothing when empty.
    std::function<void()> pauseUploads;
};

// Mirrors the notebook store (`data.store`) into the user's private cloud database, beside
// the history's engine and with the same account and key: a cloud engine of its own, whose
// state lives in the store, in the zone "notebooks". One record per object, named by the
// object's id, of the types "Folder", "Notebook", "NotebookRow" and "Placeholder";
// relationships travel as ids. Names, texts and values are encrypted values (sealed with the
// account's key); the store sees ids, flags, order numbers and dates only.
//
// Uploads come from the store's change table, which is left only once the cloud confirmed a
// change; fetched batches are written in one transaction each, by the rule of
// NotebookMirrorFile::apply, and announced with ProcessNotification::notebooksFetched().
//
// Every operation runs on the object's serial executor; none but syncEngine() throws: failures
// are logged under the category "NotebookSyncEngine". Each run is a new device of the cloud,
// so that it fetches back what an earlier run saved but did not live to confirm.
class NotebookSyncEngine final : public cloud::SyncEngineDelegate {
  public:
    using Environment = NotebookSyncEngineEnvironment;

    static constexpr const char* zoneName = "notebooks";
    // The mark, beside the saved state, of a zone the user deleted and that is to be saved
    // again once uploads resume.
    static constexpr const char* deletedZoneMark = "notebooks deleted";
    static const cloud::RecordZoneID& zoneID();
    static const Logger& log();

    // Builds the cloud engine at once on the executor. `automatic` lets it fetch and send on
    // its own.
    NotebookSyncEngine(bool automatic, std::filesystem::path storePath, Environment environment);
    // Waits for queued operations, then stops the cloud engine.
    ~NotebookSyncEngine() override;
    NotebookSyncEngine(const NotebookSyncEngine&) = delete;
    NotebookSyncEngine& operator=(const NotebookSyncEngine&) = delete;

    // The cloud engine; throws when it cannot be built.
    cloud::SyncEngine& syncEngine();

    // Queues every change of the change table that is not held back until the next fetch.
    void scanForLocalChanges();

    // The record of a waiting change (none for a deletion or an object that is gone).
    std::optional<cloud::Record> record(const MirrorChange& change);
    // The object a fetched record gives; none for a record of another type or zone.
    static std::optional<FetchedObject> fetchedObject(const cloud::Record& record);

    // SyncEngineDelegate
    std::optional<cloud::RecordZoneChangeBatch> nextRecordZoneChangeBatch(
        const cloud::SendChangesContext& context, cloud::SyncEngine& engine) override;
    // Throws when fetched records could not be written, so that the cloud engine keeps its
    // position before them and fetches them again.
    void handleEvent(const cloud::SyncEvent& event, cloud::SyncEngine& engine) override;

  private:
    std::unique_ptr<cloud::SyncEngine> makeSyncEngine();
    void dispatch(const cloud::SyncEvent& event, cloud::SyncEngine& engine);
    void handleSent(const cloud::event::SentRecordZoneChanges& sent, cloud::SyncEngine& engine);
    void handleFetched(const cloud::event::FetchedRecordZoneChanges& fetched,
                       cloud::SyncEngine& engine);
    // After a reset of the cloud's encrypted data every object goes up again; after a
    // deletion of the cloud data every object waits for the end of the pause that follows.
    void handleZoneDeletions(const cloud::event::FetchedDatabaseChanges& fetched,
                             cloud::SyncEngine& engine);
    void saveState(const cloud::StateSerialization& state);
    // Whether the history's uploads are paused; not when that cannot be read (logged).
    bool areUploadsPaused() const;
    // The user deleted the notebooks' cloud data: uploads pause, and every object waits for
    // the resume, after which the zone is saved again first.
    void zoneDeleted(cloud::SyncEngine& engine);
    // Whether the zone is to be saved again once uploads resume.
    bool zoneDeletionNoted();
    // Queues what the change table lists beyond what was queued before; with `whole`, or when
    // the history's pause began or ended since, every change it lists.
    void queue(cloud::SyncEngine& engine, bool whole = false);

    // Declared first so that it goes last: the cloud engine's threads may still call the
    // delegate while the cloud engine stops.
    SerialExecutor actor_;

    // Guarded by running on `actor_`.
    NotebookMirrorFile file_;
    std::unique_ptr<cloud::SyncEngine> syncEngine_;
    const bool automatic_;
    bool stopping_ = false;
    bool stateSavingSuspended_ = false;
    // The change each record of a batch was built from, confirmed once the batch was sent.
    std::map<std::string, MirrorChange> sentChanges_;
    // Records whose save met a newer version in the cloud: not sent again before a fetch
    // brought that version.
    std::set<std::string> heldUntilFetch_;
    // What the queue holds of the change table: every change up to this seq, but for those
    // held until a fetch, those left out while uploads were paused (`queuedWhilePaused_`
    // says whether they were), and those that left the queue unconfirmed (`requeued_`, looked
    // up again at the next queueing). A scan reads only what was saved since: with a long
    // queue, a whole reading at each scan would keep the cloud engine's calls waiting.
    int64_t queuedThrough_ = 0;
    std::optional<bool> queuedWhilePaused_;
    std::set<std::string> requeued_;

    cloud::CloudEnvironment cloudEnvironment_;
    cloud::Clock& clock_;
    Environment::EngineFactory makeEngine_;
    Env& env_;
    std::function<bool()> uploadsPaused_;
    std::function<void()> pauseUploads_;
};

}  // namespace korvane
