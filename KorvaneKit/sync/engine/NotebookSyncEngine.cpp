/*
 * Mirrors notebook objects (folders, notebooks, notebook rows and placeholders) between a local
 * store file and one cloud zone, as the delegate of a cloud sync engine that is built on first use
 * on the serial executor actor_. queue() moves what the store's change table lists into the
 * engine's pending state, either from queuedThrough_ on or wholly. nextRecordZoneChangeBatch()
 * sends only what the table still lists, and handleSent() confirms it in the file or sorts each
 * failure into held, kept or requeued. Fetched records go through fetchedObject() and are applied
 * in one call, whose failure throws so the engine fetches them again. The engine's state is stored
 * in the file under the zone name, next to a mark that a zone deletion is pending, and once
 * stopping_ is set most events are ignored.
 */
#include "KorvaneKit/sync/engine/NotebookSyncEngine.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "KorvaneKit/platform/ProcessNotification.h"

namespace korvane {
namespace {

using cloud::PendingDatabaseChange;
using cloud::PendingRecordZoneChange;

// Gives the entity kind whose entityName() equals the record type, trying the four kinds in turn;
// any other type, an empty one included, gives none, so fetched records and deletions of that type
// are skipped.
std::optional<EntityKind> kindOfType(const std::string& recordType) {
    for (const EntityKind kind : {EntityKind::folder, EntityKind::notebook, EntityKind::notebookRow,
                                  EntityKind::placeholder}) {
        if (recordType == entityName(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

// The pointer points into `values` and stays valid only while that map is unchanged; it is null
// when the key is absent.
const cloud::RecordValue* valueOf(const cloud::RecordValues& values, const char* key) {
    const auto found = values.find(key);
    return found == values.end() ? nullptr : &found->second;
}

// A missing key and a value that holds no string both give the empty string, so a field with the
// wrong type blanks that field instead of failing the whole record.
std::string textOf(const cloud::RecordValues& values, const char* key) {
    const auto* value = valueOf(values, key);
    const auto* text = value ? std::get_if<std::string>(value) : nullptr;
    return text ? *text : std::string();
}

// Unlike textOf(), this keeps "absent" apart from "empty": a missing or non-string parent gives
// none, so the object gets no parent rather than a parent with an empty id.
std::optional<std::string> idOf(const cloud::RecordValues& values, const char* key) {
    const auto* value = valueOf(values, key);
    const auto* text = value ? std::get_if<std::string>(value) : nullptr;
    return text ? std::optional(*text) : std::nullopt;
}

// A number another device may have written out of range reads as 0, as a missing one does.
int64_t integerOf(const cloud::RecordValues& values, const char* key) {
    const auto* value = valueOf(values, key);
    return value ? cloud::integerOf(*value).value_or(0) : 0;
}

// The date a deletion carries: when the object was deleted.
constexpr const char* deletedAtValue = "modified";

// Takes a double as it is and widens a 64-bit integer, so a stored 1700 reads as 1700.0; any other
// value type counts as missing. Deletion dates use this form, because for them none must stay
// distinct from 0.
std::optional<double> optionalRealOf(const cloud::RecordValues& values, const char* key) {
    const auto* value = valueOf(values, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (const auto* real = std::get_if<double>(value)) {
        return *real;
    }
    if (const auto* integer = std::get_if<int64_t>(value)) {
        return static_cast<double>(*integer);
    }
    return std::nullopt;
}

// A missing or non-numeric value reads as 0, for example a "created" that was never written.
double realOf(const cloud::RecordValues& values, const char* key) {
    return optionalRealOf(values, key).value_or(0);
}

// The object id becomes the record name unchanged, and that name is all that fetchedObject(),
// handleSent() and the batch code use to get back to the id.
cloud::RecordID recordIDOf(const std::string& id) {
    return cloud::RecordID{id, NotebookSyncEngine::zoneID()};
}

}  // namespace

// Built once and shared by every instance; each fetched, pending and deleted record id is compared
// against it so that other zones are ignored.
const cloud::RecordZoneID& NotebookSyncEngine::zoneID() {
    static const cloud::RecordZoneID zone{zoneName};
    return zone;
}

const Logger& NotebookSyncEngine::log() {
    static const Logger logger(Logger::korvaneSubsystem(), "NotebookSyncEngine");
    return logger;
}

// The file, the environment object and the clock are held by reference, so they must outlive this
// engine. The posted job builds the cloud engine ahead of the first scan; a failure is only
// logged, and the next syncEngine() call tries again.
NotebookSyncEngine::NotebookSyncEngine(bool automatic, std::filesystem::path storePath,
                                       Environment environment)
    : file_(std::move(storePath), *environment.env),
      automatic_(automatic),
      cloudEnvironment_(std::move(environment.cloud)),
      clock_(*environment.clock),
      makeEngine_(orCloudEngineFactory(std::move(environment.makeEngine))),
      env_(*environment.env),
      uploadsPaused_(std::move(environment.uploadsPaused)),
      pauseUploads_(std::move(environment.pauseUploads)) {
    actor_.post([this] {
        try {
            syncEngine();
        } catch (const std::exception& error) {
            log().error("failed to create the notebook sync engine. {}", Public(error.what()));
        }
    });
}

// stopping_ is set and the engine is taken out inside one executor job, so that no later caller
// builds a new engine. The engine is then destroyed after that job has returned, not inside it,
// because delegate calls from the engine's threads queue on the same executor and would otherwise
// wait behind the job.
NotebookSyncEngine::~NotebookSyncEngine() {
    auto engine = actor_.run([this] {
        stopping_ = true;
        return std::move(syncEngine_);
    });
    engine.reset();
}

// Runs on the executor, so concurrent callers are served one at a time and all of them get the
// same engine. Once stopping_ is set, a missing engine is never built, and the caller gets an
// exception that it logs.
cloud::SyncEngine& NotebookSyncEngine::syncEngine() {
    return actor_.run([this]() -> cloud::SyncEngine& {
        if (!syncEngine_) {
            if (stopping_) {
                throw std::runtime_error("the notebook sync engine is stopping");
            }
            syncEngine_ = makeSyncEngine();
        }
        return *syncEngine_;
    });
}

// A state that is missing, unreadable or cannot be parsed is logged where needed and treated as
// none, which makes this a first run.
std::unique_ptr<cloud::SyncEngine> NotebookSyncEngine::makeSyncEngine() {
    std::optional<cloud::StateSerialization> state;
    try {
        if (const auto text = file_.zoneState(zoneName)) {
            state = cloud::StateSerialization::fromJSON(*text);
        }
    } catch (const std::exception& error) {
        log().error("failed to read the notebook sync state. {}", Public(error.what()));
    }
    // Decided before the state is moved into the configuration below.
    const bool firstRun = !state;
    if (state) {
        // A new device for each run, so that this run's fetches bring back what an earlier run
        // saved after its last saved position: a run that ended between the cloud's commit
        // of a save and its confirmation here then learns the record's change tag, instead
        // of meeting "changed on the server" for its own record for ever.
        state->device.identifier.clear();
    }
    // Only the notebook zone is fetched here. This runs inside the syncEngine() job, before
    // syncEngine_ is assigned, so the code below uses the local engine.
    auto engine = makeEngine_(cloud::SyncEngine::Configuration{
        .environment = cloudEnvironment_,
        .stateSerialization = std::move(state),
        .delegate = this,
        .automaticallySync = automatic_,
        .clock = &clock_,
        .fetchedZones = {zoneName},
    });
    if (firstRun) {
        // Records can only go into a zone that exists; saving an existing one changes nothing.
        engine->state().add({PendingDatabaseChange::save(zoneID())});
    }
    // A whole queueing, from sequence 0, brings the new engine's pending state into line with the
    // change table, whatever the restored state held.
    queue(*engine, true);
    return engine;
}

// An incremental queueing. A failure to build the engine is logged, and the next scan tries again.
void NotebookSyncEngine::scanForLocalChanges() {
    actor_.run([this] {
        try {
            queue(syncEngine());
        } catch (const std::exception& error) {
            log().error("failed to scan for notebook changes. {}", Public(error.what()));
        }
    });
}

// With `whole` unset, it reads only the table's changes from queuedThrough_ on, plus those of
// requeued_, whose sequence numbers are already covered but which must go out again.
void NotebookSyncEngine::queue(cloud::SyncEngine& engine, bool whole) {
    const bool paused = areUploadsPaused();
    // Saves wait out of the queue during a pause: its end lists them all again.
    whole = whole || queuedWhilePaused_ != paused;
    std::vector<MirrorChange> changes;
    try {
        changes = file_.pendingChanges(whole ? 0 : queuedThrough_);
        if (!whole) {
            for (const std::string& id : requeued_) {
                if (auto change = file_.pendingChange(id)) {
                    changes.push_back(std::move(*change));
                }
            }
        }
    } catch (const std::exception& error) {
        // Returns before queuedWhilePaused_ or requeued_ change, so the next queueing retries the
        // same range and the same ids.
        log().error("failed to read the notebook changes. {}", Public(error.what()));
        return;
    }
    queuedWhilePaused_ = paused;
    requeued_.clear();
    std::vector<PendingRecordZoneChange> added;
    std::vector<PendingRecordZoneChange> replaced;
    for (const MirrorChange& change : changes) {
        // queuedThrough_ advances past held ids as well, so a held change is not read again by its
        // sequence number; it comes back only through requeued_ once a fetch ends.
        queuedThrough_ = std::max(queuedThrough_, change.seq);
        if (heldUntilFetch_.contains(change.id)) {
            continue;
        }
        const auto id = recordIDOf(change.id);
        // A save that became a deletion, or the other way round, is sent as what it is now.
        if (change.deleted) {
            // Deletions are queued even while paused, since no pause check applies to them; any
            // queued save of the id gives way.
            replaced.push_back(PendingRecordZoneChange::save(id));
            added.push_back(PendingRecordZoneChange::remove(id));
        } else if (paused) {
            // Waits in the change table for the end of the pause.
            replaced.push_back(PendingRecordZoneChange::save(id));
        } else {
            // A queued deletion of the id gives way to the save.
            replaced.push_back(PendingRecordZoneChange::remove(id));
            added.push_back(PendingRecordZoneChange::save(id));
        }
    }
    // After the user deleted the zone, the first queueing that is not paused saves the zone again.
    // The mark stays until a sent zone save removes it, so each queueing until then adds the save
    // once more.
    if (!paused && zoneDeletionNoted()) {
        engine.state().add({PendingDatabaseChange::save(zoneID())});
    }
    // Removals go first, so that each id is left holding only the kind of change the table lists
    // now.
    engine.state().remove(replaced);
    if (!added.empty()) {
        engine.state().add(added);
    }
}

// The mark is kept as a zone-state entry whose value is never read. A read failure counts as no
// mark, which leaves out the zone save.
bool NotebookSyncEngine::zoneDeletionNoted() {
    try {
        return file_.zoneState(deletedZoneMark).has_value();
    } catch (const std::exception& error) {
        log().error("failed to read the notebook sync state. {}", Public(error.what()));
    }
    return false;
}

// When pauseUploads_ pauses uploads, the whole queueing below leaves every save out of the queue.
// The mark then makes the first queueing after the resume save the zone before anything else goes
// up.
void NotebookSyncEngine::zoneDeleted(cloud::SyncEngine& engine) {
    // Like the history's: nothing goes into the emptied cloud before the user resumes.
    if (pauseUploads_) {
        pauseUploads_();
    }
    try {
        file_.saveZoneState(deletedZoneMark, "1");
        file_.requeueAll();
    } catch (const std::exception& error) {
        log().error("failed to re-queue the notebooks. {}", Public(error.what()));
    }
    queue(engine, true);
}

// With no callback, or with one that throws, uploads count as not paused.
bool NotebookSyncEngine::areUploadsPaused() const {
    try {
        return uploadsPaused_ && uploadsPaused_();
    } catch (const std::exception& error) {
        log().error("failed to read whether uploads are paused. {}", Public(error.what()));
    }
    return false;
}

// A deletion gives no record. An object that is gone or unreadable also gives none, and the batch
// code then removes its save and requeues the id.
std::optional<cloud::Record> NotebookSyncEngine::record(const MirrorChange& change) {
    return actor_.run([&]() -> std::optional<cloud::Record> {
        if (change.deleted) {
            return std::nullopt;
        }
        std::optional<StoredObject> object;
        std::optional<std::string> changeTag;
        try {
            object = file_.object(change.kind, change.id);
            // The stored change tag goes with the save, so that the cloud refuses it as
            // serverRecordChanged when another device saved the record since.
            changeTag = file_.changeTag(change.id);
        } catch (const std::exception& error) {
            log().error("failed to read a notebook object. {}", Public(error.what()));
            return std::nullopt;
        }
        if (!object) {
            return std::nullopt;
        }
        cloud::Record record{.recordType = entityName(change.kind),
                             .recordID = recordIDOf(change.id),
                             .changeTag = changeTag};
        // Names and texts go into the encrypted values, while order, type, flags, dates and parent
        // links go into the plain ones; fetchedObject() reads each key back from the same side.
        auto& plain = record.plainValues;
        auto& sealed = record.encryptedValues;
        // The date comes from the change as listed, not from the object, and for deletions it is
        // the same value that nextRecordZoneChangeBatch() starts from.
        plain["modified"] = change.modified;
        const auto parent = [&](const char* key) {
            // With no parent the key is left out, and idOf() then reads it back as none.
            if (object->parent) {
                plain[key] = *object->parent;
            }
        };
        switch (change.kind) {
            case EntityKind::folder:
                sealed["name"] = object->name;
                break;
            case EntityKind::notebook:
                sealed["name"] = object->name;
                // Stored as 0 or 1; fetchedObject() treats any non-zero value as trashed.
                plain["trashed"] = int64_t{object->trashed};
                parent("folder");
                break;
            case EntityKind::notebookRow:
                sealed["text"] = object->text;
                plain["itemOrder"] = object->itemOrder;
                plain["type"] = object->type;
                plain["trashed"] = int64_t{object->trashed};
                parent("notebook");
                break;
            case EntityKind::placeholder:
                sealed["name"] = object->name;
                sealed["value"] = object->text;
                plain["created"] = object->created;
                plain["trashed"] = int64_t{object->trashed};
                parent("notebook");
                break;
        }
        return record;
    });
}

// Records of other zones or of unknown types give none. A missing change tag is stored as the
// empty string.
std::optional<FetchedObject> NotebookSyncEngine::fetchedObject(const cloud::Record& record) {
    if (record.recordID.zoneID != zoneID()) {
        return std::nullopt;
    }
    const auto kind = kindOfType(record.recordType);
    if (!kind) {
        return std::nullopt;
    }
    const auto& plain = record.plainValues;
    const auto& sealed = record.encryptedValues;
    FetchedObject fetched{.object = {.kind = *kind, .id = record.recordID.recordName},
                          .modified = realOf(plain, "modified"),
                          .changeTag = record.changeTag.value_or("")};
    StoredObject& object = fetched.object;
    // Read for every kind, folders included. record() never writes the flag for folders, so they
    // read it as 0.
    object.trashed = integerOf(plain, "trashed") != 0;
    switch (*kind) {
        case EntityKind::folder:
            object.name = textOf(sealed, "name");
            break;
        case EntityKind::notebook:
            object.name = textOf(sealed, "name");
            object.parent = idOf(plain, "folder");
            break;
        case EntityKind::notebookRow:
            object.text = textOf(sealed, "text");
            object.itemOrder = integerOf(plain, "itemOrder");
            object.type = integerOf(plain, "type");
            object.parent = idOf(plain, "notebook");
            break;
        case EntityKind::placeholder:
            object.name = textOf(sealed, "name");
            object.text = textOf(sealed, "value");
            object.created = realOf(plain, "created");
            object.parent = idOf(plain, "notebook");
            break;
    }
    return fetched;
}

// The loop goes on until it has changes the table still lists, or until nothing pending remains in
// this zone and scope.
std::optional<cloud::RecordZoneChangeBatch> NotebookSyncEngine::nextRecordZoneChangeBatch(
    const cloud::SendChangesContext& context, cloud::SyncEngine& engine) {
    return actor_.run([&]() -> std::optional<cloud::RecordZoneChangeBatch> {
        std::map<std::string, MirrorChange> waiting;
        std::vector<PendingRecordZoneChange> changes;
        // Pending changes the table no longer lists (confirmed by a run that ended before it
        // saved its state) leave the queue; a batch of them alone must not end the send.
        while (changes.empty()) {
            // At most maximumSize changes, only from the notebook zone and only those inside the
            // send's scope.
            const auto inScope = engine.state().pendingRecordZoneChanges(
                cloud::RecordZoneChangeBatch::maximumSize,
                [&](const PendingRecordZoneChange& change) {
                    return change.recordID.zoneID == zoneID() &&
                           context.options.scope.contains(change);
                });
            // No batch ends the send.
            if (inScope.empty()) {
                return std::nullopt;
            }
            std::vector<PendingRecordZoneChange> stale;
            for (const auto& change : inScope) {
                std::optional<MirrorChange> listed;
                try {
                    listed = file_.pendingChange(change.recordID.recordName);
                } catch (const std::exception& error) {
                    log().error("failed to read the notebook changes. {}", Public(error.what()));
                    // A read failure gives no batch. Stale changes found in earlier rounds of the
                    // loop have already left the queue; those of this round stay.
                    return std::nullopt;
                }
                const bool deletion = change.kind == PendingRecordZoneChange::Kind::deleteRecord;
                // Only what the change table still lists goes out, as what it lists now.
                if (!listed || listed->deleted != deletion) {
                    stale.push_back(change);
                    continue;
                }
                // Keeps the sequence number and date of the version that goes out, so that
                // handleSent() confirms that version and not a later local change.
                sentChanges_[listed->id] = *listed;
                waiting.emplace(listed->id, *listed);
                changes.push_back(change);
            }
            engine.state().remove(stale);
        }
        // Records are built only for saves. When an object gives none, its save leaves the pending
        // state and the id is requeued, so the next queueing reads what the table lists then.
        auto batch = cloud::RecordZoneChangeBatch::make(
            changes, [&](const cloud::RecordID& recordID) -> std::optional<cloud::Record> {
                auto built = record(waiting.at(recordID.recordName));
                if (!built) {
                    engine.state().remove({PendingRecordZoneChange::save(recordID)});
                    requeued_.insert(recordID.recordName);
                }
                return built;
            });
        if (batch) {
            // A deletion says when it was made, so that an edit made after it elsewhere wins;
            // never before the version it deletes, which a clock behind would let win.
            for (const cloud::RecordID& recordID : batch->recordIDsToDelete) {
                // Example: listed at 100 with the stored record at 120 (a local clock behind)
                // gives 120. A read failure, or no stored date, keeps the listed value.
                double deletedAt = waiting.at(recordID.recordName).modified;
                try {
                    deletedAt = std::max(
                        deletedAt, file_.recordModified(recordID.recordName).value_or(deletedAt));
                } catch (const std::exception& error) {
                    log().error("failed to read the notebook changes. {}", Public(error.what()));
                }
                batch->deletionValues[recordID] = {{deletedAtValue, deletedAt}};
            }
        }
        return batch;
    });
}

// While stopping, only state updates and sent changes are acted on; every other event returns
// unhandled.
void NotebookSyncEngine::handleEvent(const cloud::SyncEvent& event, cloud::SyncEngine& engine) {
    actor_.run([&] {
        log().debug("handling event {}", Private(cloud::describe(event)));
        // What the cloud stored during the stop is confirmed still: left listed, it would go
        // out again with the change tags it replaced.
        if (stopping_ && !std::holds_alternative<cloud::event::StateUpdate>(event) &&
            !std::holds_alternative<cloud::event::SentRecordZoneChanges>(event)) {
            // Fetched changes left unwritten while stopping must not be counted as fetched:
            // the state saved before them stays, and the next run fetches them again.
            if (std::holds_alternative<cloud::event::FetchedRecordZoneChanges>(event) ||
                std::holds_alternative<cloud::event::FetchedDatabaseChanges>(event)) {
                // From here on each StateUpdate is skipped, so the saved position stays before
                // these fetched changes.
                stateSavingSuspended_ = true;
            }
            return;
        }
        dispatch(event, engine);
    });
}

// Event kinds without a branch here are ignored.
void NotebookSyncEngine::dispatch(const cloud::SyncEvent& event, cloud::SyncEngine& engine) {
    namespace e = cloud::event;
    std::visit(
        [&](const auto& payload) {
            using Event = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<Event, e::StateUpdate>) {
                saveState(payload.stateSerialization);
            } else if constexpr (std::is_same_v<Event, e::FetchedRecordZoneChanges>) {
                handleFetched(payload, engine);
            } else if constexpr (std::is_same_v<Event, e::SentRecordZoneChanges>) {
                handleSent(payload, engine);
            } else if constexpr (std::is_same_v<Event, e::FetchedDatabaseChanges>) {
                handleZoneDeletions(payload, engine);
            } else if constexpr (std::is_same_v<Event, e::SentDatabaseChanges>) {
                // A successful save of the notebook zone ends the pending zone-deletion mark.
                if (std::ranges::find(payload.savedZones, zoneID()) != payload.savedZones.end()) {
                    try {
                        file_.forgetZoneState(deletedZoneMark);
                    } catch (const std::exception& error) {
                        // The zone is saved once more at the next queueing, which does no harm.
                        log().error("failed to save the notebook sync state. {}",
                                    Public(error.what()));
                    }
                }
                // Failed zone saves are only logged; a later queueing adds the save again while
                // the mark stands.
                for (const auto& [zone, error] : payload.failedZoneSaves) {
                    log().error("failed to save the notebooks zone. {}",
                                Public(cloud::describe(error)));
                }
            } else if constexpr (std::is_same_v<Event, e::DidFetchChanges>) {
                // What met a newer version in the cloud has now seen it.
                requeued_.merge(heldUntilFetch_);
                heldUntilFetch_.clear();
                queue(engine);
            } else if constexpr (std::is_same_v<Event, e::AccountChange>) {
                // A sign-in queues incrementally, a switch queues wholly after requeueing
                // everything with a zone save, and a sign-out queues nothing.
                if (payload.type == e::AccountChange::Type::switchAccounts) {
                    // The new account has none of the notebooks: every one goes up, not only
                    // the changes still waiting.
                    try {
                        file_.requeueAll();
                        engine.state().add({PendingDatabaseChange::save(zoneID())});
                    } catch (const std::exception& error) {
                        log().error("failed to re-queue the notebooks. {}", Public(error.what()));
                    }
                }
                if (payload.type != e::AccountChange::Type::signOut) {
                    queue(engine, payload.type == e::AccountChange::Type::switchAccounts);
                }
            }
        },
        event);
}

// Deletions of other zones are skipped. Any reason other than an encrypted-data reset is treated
// as the user deleting the data, which pauses uploads.
void NotebookSyncEngine::handleZoneDeletions(const cloud::event::FetchedDatabaseChanges& fetched,
                                             cloud::SyncEngine& engine) {
    for (const cloud::ZoneDeletion& deletion : fetched.deletions) {
        if (deletion.zoneID != zoneID()) {
            continue;
        }
        if (deletion.reason != cloud::ZoneDeletionReason::encryptedDataReset) {
            log().notice("the notebooks' cloud data was deleted");
            zoneDeleted(engine);
            continue;
        }
        log().notice("cloud encrypted data was reset, re-queuing all notebooks for upload");
        // After a reset everything goes up again without a pause. If the requeue fails, this
        // deletion is skipped and nothing is queued for it.
        try {
            file_.requeueAll();
        } catch (const std::exception& error) {
            log().error("failed to re-queue the notebooks. {}", Public(error.what()));
            continue;
        }
        engine.state().add({PendingDatabaseChange::save(zoneID())});
        queue(engine, true);
    }
}

// Once suspension has been set by a fetch dropped while stopping, every state update is refused.
void NotebookSyncEngine::saveState(const cloud::StateSerialization& state) {
    if (stateSavingSuspended_) {
        log().error("not saving the notebook sync state: fetched records must be fetched again");
        return;
    }
    try {
        file_.saveZoneState(zoneName, state.toJSON());
    } catch (const std::exception& error) {
        log().error("failed to save the notebook sync state. {}", Public(error.what()));
    }
}

// Gathers confirmations for the file, pending changes to drop, and changes to keep behind a zone
// save, then applies them in that order.
void NotebookSyncEngine::handleSent(const cloud::event::SentRecordZoneChanges& sent,
                                    cloud::SyncEngine& engine) {
    std::vector<NotebookMirrorFile::Confirmation> confirmations;
    // Only ids found in sentChanges_ are confirmed, and each at most once; an id reported twice,
    // or never handed out, is ignored.
    const auto confirm = [&](const cloud::RecordID& recordID,
                             const std::optional<std::string>& changeTag) {
        const auto found = sentChanges_.find(recordID.recordName);
        if (found == sentChanges_.end()) {
            return;
        }
        confirmations.push_back(
            {recordID.recordName, found->second.seq, changeTag, found->second.modified});
        sentChanges_.erase(found);
    };
    for (const cloud::Record& record : sent.savedRecords) {
        // A saved record confirms with its new change tag, or the empty string when none came
        // back; a deletion confirms with none.
        confirm(record.recordID, record.changeTag.value_or(""));
    }
    for (const cloud::RecordID& recordID : sent.deletedRecordIDs) {
        confirm(recordID, std::nullopt);
    }
    std::vector<PendingRecordZoneChange> dropped;
    std::vector<PendingRecordZoneChange> kept;
    bool zoneMissing = false;
    bool zoneRemoved = false;
    for (const auto& failed : sent.failedRecordSaves) {
        const cloud::RecordID& recordID = failed.record.recordID;
        const int code = failed.error.code();
        // Transient errors are left to the cloud engine, which retries them.
        if (cloud::CloudError::isTransient(code)) {
            continue;
        }
        if (code == cloud::code::serverRecordChanged || code == cloud::code::unknownItem) {
            // Another machine saved (or deleted) the record meanwhile: the next fetch brings
            // its version, the rule decides, and the change goes out again if it won.
            if (code == cloud::code::unknownItem) {
                // After an unknownItem, the stored change tag is forgotten, so that a later save
                // goes without it; a failure here is ignored.
                try {
                    file_.forgetChangeTag(recordID.recordName);
                } catch (const std::exception&) {
                }
            }
            // Held ids are skipped by queueings until a fetch has ended.
            heldUntilFetch_.insert(recordID.recordName);
            dropped.push_back(PendingRecordZoneChange::save(recordID));
        } else if (code == cloud::code::zoneNotFound) {
            // Kept changes are added back after the zone save below.
            zoneMissing = true;
            kept.push_back(PendingRecordZoneChange::save(recordID));
        } else if (code == cloud::code::userDeletedZone) {
            // Met before the deletion was fetched, the refusal tells of it as well; the zone is
            // saved again only once the user resumed. Meanwhile the change stays listed.
            zoneRemoved = true;
            // Only when the deletion is already noted and uploads have resumed is the zone saved
            // again. Otherwise the save leaves the queue and waits in the table through requeued_.
            if (zoneDeletionNoted() && !areUploadsPaused()) {
                zoneMissing = true;
                kept.push_back(PendingRecordZoneChange::save(recordID));
            } else {
                dropped.push_back(PendingRecordZoneChange::save(recordID));
                requeued_.insert(recordID.recordName);
            }
        } else {
            log().error("failed to save a notebook record {}: {}", Private(recordID.recordName),
                        Public(cloud::describe(failed.error)));
            dropped.push_back(PendingRecordZoneChange::save(recordID));
            // Still listed, it is tried again at the next queueing, as before.
            requeued_.insert(recordID.recordName);
        }
    }
    // Deletions that fail with any other code are left pending for the cloud engine.
    for (const auto& [recordID, error] : sent.failedRecordDeletes) {
        if (error.code() == cloud::code::unknownItem || error.code() == cloud::code::zoneNotFound ||
            error.code() == cloud::code::userDeletedZone) {
            // Already gone from the cloud: the deletion is done.
            confirm(recordID, std::nullopt);
            dropped.push_back(PendingRecordZoneChange::remove(recordID));
        }
    }
    try {
        // The file is confirmed before the queue changes, so the next queueing already sees the
        // confirmed entries as confirmed.
        file_.confirm(confirmations);
    } catch (const std::exception& error) {
        // The changes stay listed and go out again: nothing is lost.
        log().error("failed to mark notebook changes as sent. {}", Public(error.what()));
    }
    engine.state().remove(dropped);
    // The zone save is added ahead of the kept changes, so that they go into a zone that exists.
    if (zoneMissing) {
        engine.state().add({PendingDatabaseChange::save(zoneID())});
        engine.state().add(kept);
    } else if (zoneRemoved && !zoneDeletionNoted()) {
        log().notice("the notebooks' cloud data was deleted");
        zoneDeleted(engine);
    }
}

void NotebookSyncEngine::handleFetched(const cloud::event::FetchedRecordZoneChanges& fetched,
                                       cloud::SyncEngine& engine) {
    // Records of other zones or unknown types are dropped. A deletion keeps the date it carries,
    // or none when it has no numeric date.
    FetchedBatch batch;
    for (const cloud::Record& record : fetched.modifications) {
        if (auto object = fetchedObject(record)) {
            batch.saves.push_back(std::move(*object));
        }
    }
    for (const cloud::RecordDeletion& deletion : fetched.deletions) {
        const auto kind = kindOfType(deletion.recordType);
        if (deletion.recordID.zoneID == zoneID() && kind) {
            batch.deletions.push_back(
                {.kind = *kind,
                 .id = deletion.recordID.recordName,
                 .modified = optionalRealOf(deletion.values, deletedAtValue)});
        }
    }
    // With nothing to apply, the file is not touched and no notification goes out.
    if (batch.saves.empty() && batch.deletions.empty()) {
        return;
    }
    AppliedBatch applied;
    try {
        // Any failure is rethrown, so the whole batch is fetched again.
        applied = file_.apply(batch);
    } catch (const std::exception& error) {
        // The cloud engine keeps its position before them and logs the failure.
        throw std::runtime_error(
            std::string("cannot save the fetched notebook records, they will be fetched again: ") +
            error.what());
    }
    // For each id where the local change won, the hold is lifted and a save goes straight into the
    // pending state, without waiting for a queueing.
    for (const auto& id : applied.keptLocal) {
        // The later local change goes out over the fetched version, with its change tag.
        heldUntilFetch_.erase(id);
        engine.state().add({PendingRecordZoneChange::save(recordIDOf(id))});
    }
    // The notification goes out only when applying the batch changed something.
    if (applied.changed) {
        env_.notifier().post(ProcessNotification::notebooksFetched());
    }
}

}  // namespace korvane
