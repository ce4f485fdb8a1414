#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "KorvaneKit/platform/cloud/Clock.h"
#include "KorvaneKit/platform/cloud/CloudSetup.h"
#include "KorvaneKit/platform/cloud/PendingChanges.h"
#include "KorvaneKit/platform/cloud/Record.h"
#include "KorvaneKit/platform/cloud/StateSerialization.h"
#include "KorvaneKit/platform/cloud/SyncEvent.h"

namespace korvane::cloud {

class SyncEngine;

// What the engine will send. Thread-safe: any thread may read or change it at any time,
// also from inside a delegate call; no call waits for the engine.
class SyncEngineState {
  public:
    std::vector<PendingRecordZoneChange> pendingRecordZoneChanges() const {
        return records_.snapshot();
    }
    // The first `limit` pending record changes the scope takes, in order: what a batch needs,
    // without copying every change of a long queue.
    std::vector<PendingRecordZoneChange> pendingRecordZoneChanges(
        size_t limit, const std::function<bool(const PendingRecordZoneChange&)>& include) const {
        return records_.first(limit, include);
    }
    size_t pendingRecordZoneChangeCount() const { return records_.size(); }
    std::vector<PendingDatabaseChange> pendingDatabaseChanges() const { return zones_.snapshot(); }
    void add(const std::vector<PendingRecordZoneChange>& changes);
    void remove(const std::vector<PendingRecordZoneChange>& changes);
    void add(const std::vector<PendingDatabaseChange>& changes);
    void remove(const std::vector<PendingDatabaseChange>& changes);

  private:
    friend class SyncEngine;
    explicit SyncEngineState(std::function<void(bool added)> changed)
        : changed_(std::move(changed)) {}

    OrderedChangeSet<PendingRecordZoneChange> records_;
    OrderedChangeSet<PendingDatabaseChange> zones_;
    std::function<void(bool)> changed_;
};

// Which pending changes a batch may take.
struct SendChangesOptions {
    struct Scope {
        std::function<bool(const PendingRecordZoneChange&)> filter;
        bool contains(const PendingRecordZoneChange& change) const {
            return !filter || filter(change);
        }
    };
    Scope scope;
};

struct SendChangesContext {
    enum class Reason { scheduled, explicitly };
    Reason reason = Reason::scheduled;
    SendChangesOptions options;
};

// The record changes of one request to the store.
struct RecordZoneChangeBatch {
    static constexpr size_t maximumSize = 400;

    std::vector<Record> recordsToSave;
    std::vector<RecordID> recordIDsToDelete;
    // Values that travel sealed with the deletion of a record (its date, say), for the
    // machines that fetch it; none for most.
    std::map<RecordID, RecordValues> deletionValues;

    // A batch of the first changes of `pendingChanges` (at most maximumSize), in order,
    // calling `recordProvider` on this thread for each save; a save it gives no record for is
    // left out. None when `pendingChanges` is empty.
    static std::optional<RecordZoneChangeBatch> make(
        const std::vector<PendingRecordZoneChange>& pendingChanges,
        const std::function<std::optional<Record>(const RecordID&)>& recordProvider);

    bool empty() const { return recordsToSave.empty() && recordIDsToDelete.empty(); }
};

// Receives the engine's events and gives it the records to send. Calls come from the
// engine's thread, one at a time; each returns before the engine goes on. An exception from
// handleEvent() is logged and passed over, except for a page of fetched record changes: the
// delegate throws to say that it could not keep the page, which then counts as not fetched
// (see SyncEngine).
class SyncEngineDelegate {
  public:
    virtual ~SyncEngineDelegate() = default;
    virtual void handleEvent(const SyncEvent& event, SyncEngine& engine) = 0;
    // The next batch to send, from the pending changes that the context's scope contains.
    virtual std::optional<RecordZoneChangeBatch> nextRecordZoneChangeBatch(
        const SendChangesContext& context, SyncEngine& engine) = 0;
};

// Keeps the account's private database in step with this machine: sends the pending changes,
// fetches what other machines changed, and reports both to its delegate as events.
//
// Ordering it guarantees:
// - One event at a time; the next comes after the delegate returned.
// - A fetch reports will-fetch, the database changes, then for each changed zone its
//   will-fetch, pages of at most 400 records and its did-fetch, then did-fetch. A page's
//   position is saved only after its event was handled, and a state update follows each
//   page. Changes this device made are not fetched back. A page whose handling threw ends the
//   fetch as a transient failure (code 6): its position is not saved, and the next fetch,
//   tried again with the same back-off as after an unreachable store, brings it again.
// - A send reports will-send, then the pending zone changes before every record batch, the
//   batches (at most 400 changes each) until the delegate has none, each followed by its sent
//   event, then did-send and a state update. A change tried once is not tried again in the
//   same send, and a transient failure ends it, as does a stop: after the batch in flight,
//   whose sent event is reported, the rest stays pending (in the last state update) for the
//   next start. A change that succeeded leaves the pending changes; codes 3, 4, 6, 7, 9, 20
//   and 23 keep it, tried again with exponential back-off and never before the store's
//   retry-after; any other code removes it.
// - While the store saves a batch, the delegate is asked for the next one (its scope then
//   leaves out every record of the batch being saved). That batch goes to the store only
//   after the sent event of the one before it was handled, and only with the changes still
//   pending then; it is dropped, and asked for again later, when the send ends there or zone
//   changes came up meanwhile. The store gets one request at a time.
// - Nothing is sent, fetched or reported while there is no account with its key.
//
// Accounts: at start and whenever cloud.json or the key folder change, the account of the
// configured store is compared with the saved one: none to U is a sign-in, U to none (no
// cloud.json) a sign-out, U to V a switch; an unreachable store or a missing key change
// nothing. Tokens belong to one account and start over with another.
class SyncEngine {
  public:
    struct Configuration {
        CloudEnvironment environment;
        // The state of an earlier run, from its last state update.
        std::optional<StateSerialization> stateSerialization;
        // Must outlive the engine; the engine's destruction may still report a state update.
        SyncEngineDelegate* delegate = nullptr;
        // Fetch at start, on the store's change signal and every 10 minutes (as often as a
        // FolderWatch looks when the store gives no signal); send as soon as changes are
        // added. When false, only fetchChanges() and sendChanges() do either.
        bool automaticallySync = true;
        Clock* clock = &Clock::system();
        // The zones whose records this engine fetches; every zone when empty. An engine that
        // keeps one zone in step skips the records of the others.
        std::set<std::string> fetchedZones;
    };

    // Starts the engine's thread; throws std::invalid_argument without a delegate, clock or
    // store opener.
    explicit SyncEngine(Configuration configuration);
    // Ends a send under way after the batch in flight, reports a last state update when
    // something changed since the previous one, then stops and waits for its threads. Must not
    // be called from a delegate call.
    ~SyncEngine();
    SyncEngine(const SyncEngine&) = delete;
    SyncEngine& operator=(const SyncEngine&) = delete;

    SyncEngineState& state();

    // Fetches (sends) now and returns when done. Throws CloudError 9 when there is no
    // account. Must not be called from a delegate call.
    void fetchChanges();
    void sendChanges();

    static constexpr auto fetchInterval = std::chrono::minutes(10);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::cloud
