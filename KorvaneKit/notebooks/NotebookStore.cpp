/*
 * Keeps the notebook store's objects (folders, notebooks, rows and placeholders) as an in-memory
 * graph loaded from a `NotebookStoreFile`. File work runs as jobs posted to `writer_`, and results
 * come back to the owner's thread through `toOwner`, which drops them once `alive_` is reset.
 * Edits run inside a `ChangeScope`: `beginChange`/`endChange` count the nesting, group undo
 * actions, and at the outermost end deliver one change set and the queued notifications, then
 * schedule an autosave. `save` snapshots the objects in `dirty_`, writes them, and clears only
 * those not changed since the snapshot. `reload` rereads the file and merges another process's
 * writes into the graph, leaving unsaved local objects alone. `load` must finish before `save`,
 * `reload` or a legacy copy can act; reloads asked for while loading are queued until then.
 */
#include "KorvaneKit/notebooks/NotebookStore.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "KorvaneKit/notebooks/NotebookStoreFile.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/support/Localized.h"

namespace korvane {
namespace {

// Index into `graph.bySeq` by an entity kind's underlying number.
size_t slot(EntityKind kind) {
    return static_cast<size_t>(kind);
}

// Old row type numbers: 1 and 2 map as in the current enum, and any other number becomes a note,
// so a copied row always gets a known type.
NotebookRowType legacyRowType(int64_t type) {
    switch (type) {
        case 1:
            return NotebookRowType::command;
        case 2:
            return NotebookRowType::link;
        default:
            return NotebookRowType::note;
    }
}

}  // namespace

NotebookStore::NotebookStore(Options options)
    : post_(std::move(options.post)),
      timer_(options.timer ? std::move(options.timer) : std::make_unique<ThreadSaveTimer>()),
      autosaveDelay_(options.autosaveDelay),
      file_(std::make_shared<NotebookStoreFile>(
          std::move(options.path), options.env != nullptr ? *options.env : Env::defaultEnv(),
          lockWaits_.get_token())) {
    // Every result of file work reaches the store through `post_`, so a store without it is
    // refused at construction.
    if (!post_) {
        throw std::invalid_argument("a notebook store needs a way to reach its thread");
    }
}

const std::filesystem::path& NotebookStore::path() const {
    return file_->path();
}

NotebookStore::~NotebookStore() {
    // Cancelled first, so that no autosave posts a save against a store being destroyed.
    timer_->cancel();
    if (state_ == State::available && !dirty_.empty()) {
        // Unsaved changes are handed to the writer once more. The owner-side bookkeeping of this
        // save does not run, because `alive_` is reset just after.
        save();
    }
    // From here on, every job sent through `toOwner`, every autosave and every observation token
    // finds `alive_` gone and does nothing.
    alive_.reset();
    if (undoManager_ && undoObserver_ != 0) {
        undoManager_->removeObserver(undoObserver_);
    }
    // Each undo manager ever set may still hold actions that capture `this`; those actions are
    // removed from every one still alive.
    for (const auto& manager : touchedManagers_) {
        if (const auto held = manager.lock()) {
            held->removeAllActions(this);
        }
    }
    // Objects that outlive the store stop pointing at it, so a later setter records nothing here.
    for (const auto& weak : graph_.attached) {
        if (const auto object = weak.lock()) {
            object->recorder_ = nullptr;
        }
    }
}

namespace {

std::string storeFileName() {
    return "data" + std::string(paths::dbFileSuffix) + ".store";
}

}  // namespace

std::filesystem::path NotebookStore::defaultPath() {
    return paths::korvaneDataDirectoryFile(storeFileName(), std::nullopt);
}

std::filesystem::path NotebookStore::defaultPath(const std::filesystem::path& dataDirectory) {
    return dataDirectory / storeFileName();
}

// Wraps `post_` so that a job runs on the owner's thread only while the store is alive. The copy
// of `post_` and the weak reference let the function outlive the store harmlessly.
NotebookStore::ToOwner NotebookStore::toOwner() const {
    return [post = post_, alive = std::weak_ptr<int>(alive_)](std::function<void()> job) {
        post([alive, job = std::move(job)] {
            if (alive.lock()) {
                job();
            }
        });
    };
}

// Reading and building the graph happen on the writer. Only the finished graph crosses to the
// owner's thread, where the state becomes available (or unavailable on any exception). Then
// `completion` runs, and only after it a reload queued during the load.
void NotebookStore::load(std::function<void()> completion) {
    state_ = State::loading;
    writer_.post([this, onOwner = toOwner(), file = file_,
                  completion = std::move(completion)]() mutable {
        try {
            std::string identifier;
            auto graph = std::make_shared<Graph>(
                buildGraph([&](const StoredObjectSink& sink) { identifier = file->open(sink); }));
            onOwner([this, graph, identifier = std::move(identifier), completion] {
                // The swap happens on the owner's thread, so observers and setters never see a
                // half-built graph.
                graph_ = std::move(*graph);
                storeIdentifier_ = identifier;
                state_ = State::available;
                post({storeAvailabilityNotification, {}});
                if (completion) {
                    completion();
                }
                reloadAfterLoad();
            });
        } catch (const std::exception& failure) {
            Logger::application().error("{}", Public(failure.what()));
            onOwner([this, message = std::string(failure.what()), completion] {
                becomeUnavailable(message);
                if (completion) {
                    completion();
                }
                reloadAfterLoad();
            });
        }
    });
}

// Builds a graph from the records `read` feeds to the sink. A notebook is linked to its folder,
// and a row or placeholder to its notebook, only when that parent's record was taken earlier;
// otherwise the child has no parent. Each object gets `recorder_` set to this store and is listed
// in `attached`, `objects` and its kind's `bySeq`.
NotebookStore::Graph NotebookStore::buildGraph(
    const std::function<void(const StoredObjectSink&)>& read) {
    Graph graph;
    // Objects whose number another of their entity holds already: the agent numbers what it
    // fetches after the last object in the file while this process may be numbering one of
    // its own the same way. Each goes after all the others rather than out of the lists.
    std::vector<std::shared_ptr<ModelObject>> renumbered;
    std::unordered_map<std::string, std::shared_ptr<Folder>> folders;
    std::unordered_map<std::string, std::shared_ptr<Notebook>> notebooks;
    // Called with the record count ahead of the records, so the two containers grow once.
    const auto expect = [&graph](size_t count) {
        graph.objects.reserve(count);
        graph.attached.reserve(count);
    };
    const auto take = [&](StoredObject& record) {
        std::shared_ptr<ModelObject> object;
        // Looked up in `notebooks` only, so a row whose parent id names a folder or an unread
        // notebook stays unlinked.
        const auto notebookOf = [&notebooks, &record]() -> std::shared_ptr<Notebook> {
            if (!record.parent) {
                return nullptr;
            }
            const auto owner = notebooks.find(*record.parent);
            return owner == notebooks.end() ? nullptr : owner->second;
        };
        switch (record.kind) {
            case EntityKind::folder: {
                auto folder = std::make_shared<Folder>(StoredId(std::move(record.id)));
                folder->name_ = std::move(record.name);
                folders.emplace(folder->id_, folder);
                object = folder;
                break;
            }
            case EntityKind::notebook: {
                auto notebook = std::make_shared<Notebook>(StoredId(std::move(record.id)));
                notebook->name_ = std::move(record.name);
                notebook->trashed_ = record.trashed;
                if (record.parent) {
                    if (const auto folder = folders.find(*record.parent); folder != folders.end()) {
                        notebook->folder_ = folder->second;
                        folder->second->notebooks_.push_back(notebook);
                    }
                }
                notebooks.emplace(notebook->id_, notebook);
                object = notebook;
                break;
            }
            case EntityKind::notebookRow: {
                auto row = std::make_shared<NotebookRow>(StoredId(std::move(record.id)));
                row->itemOrder_ = record.itemOrder;
                row->text_ = std::move(record.text);
                row->rawType_ = record.type;
                row->trashed_ = record.trashed;
                if (const auto owner = notebookOf()) {
                    row->notebook_ = owner;
                    owner->rows_.push_back(row);
                }
                object = row;
                break;
            }
            case EntityKind::placeholder: {
                auto placeholder = std::make_shared<Placeholder>(StoredId(std::move(record.id)));
                placeholder->name_ = std::move(record.name);
                placeholder->value_ = std::move(record.text);
                placeholder->created_ = dateFromSecondsSince1970(record.created);
                placeholder->trashed_ = record.trashed;
                if (const auto owner = notebookOf()) {
                    placeholder->notebook_ = owner;
                    owner->placeholders_.push_back(placeholder);
                }
                object = placeholder;
                break;
            }
        }
        // Only a pointer to the store: nothing of it is touched until the graph is handed over.
        object->recorder_ = this;
        object->seq_ = record.seq;
        // `nextSeq` ends one above the highest number read: records numbered 3 and 7 give 8.
        graph.nextSeq = std::max(graph.nextSeq, record.seq + 1);
        graph.attached.push_back(object);
        // Objects come in order of number: each goes at the end, unless its number is taken.
        auto& bySeq = graph.bySeq[slot(record.kind)];
        // The hint makes in-order numbers cheap. When the key exists, `emplace_hint` returns the
        // entry already there, whose object differs: with two notebooks both numbered 5, the
        // second one read is renumbered.
        if (bySeq.emplace_hint(bySeq.end(), record.seq, object)->second != object) {
            renumbered.push_back(object);
        }
        graph.objects.emplace(object->id_, std::move(object));
    };
    read({.expect = expect, .take = take});
    // Done after all records, so that the new numbers lie above every stored one: with 9 the
    // highest, two clashing objects get 10 and 11.
    for (const auto& object : renumbered) {
        object->seq_ = graph.nextSeq++;
        graph.bySeq[slot(object->kind_)].emplace(object->seq_, object);
    }
    return graph;
}

// Puts `object` back into the graph's lookups and clears `deleted_`. Only an object never attached
// (no `recorder_`) is appended to `attached`, so undo and redo do not list it twice. Number 0
// marks an object never numbered, which takes `nextSeq`. `dirty` is false when the file already
// holds the object (merge, legacy copy), so nothing is written again.
void NotebookStore::attach(const std::shared_ptr<ModelObject>& object, bool dirty) {
    if (object->recorder_ == nullptr) {
        graph_.attached.push_back(object);
    }
    object->recorder_ = this;
    object->deleted_ = false;
    auto& bySeq = graph_.bySeq[slot(object->kind_)];
    // An object coming back (undo) may find its number taken meanwhile by one that another
    // machine added; it takes a new one rather than pushing that one out of the lists.
    if (const auto holder = bySeq.find(object->seq_);
        object->seq_ == 0 || (holder != bySeq.end() && holder->second != object)) {
        object->seq_ = graph_.nextSeq++;
    }
    graph_.objects[object->id_] = object;
    bySeq[object->seq_] = object;
    if (dirty) {
        markDirty(*object);
    }
    changes_.noteInserted(object->id_);
}

// Throws for an object of another store and does nothing for one already inserted. The undo action
// removes the object again.
void NotebookStore::insert(const std::shared_ptr<ModelObject>& object) {
    if (object->recorder_ != nullptr && object->recorder_ != this) {
        throw std::logic_error("the object belongs to another notebook store");
    }
    if (object->isInserted()) {
        return;
    }
    const ChangeScope scope(*this);
    attach(object, true);
    registerUndo([this, object] { remove(object); });
}

// Takes the object out of the lookups but keeps it in `dirty_` with `deleted_` set, so the next
// save writes a deletion. It stays in `attached`, and its undo revives the same instance.
void NotebookStore::remove(const std::shared_ptr<ModelObject>& object) {
    if (object->recorder_ != this || object->deleted_) {
        return;
    }
    const ChangeScope scope(*this);
    graph_.objects.erase(object->id_);
    graph_.bySeq[slot(object->kind_)].erase(object->seq_);
    object->deleted_ = true;
    markDirty(*object);
    changes_.noteDeleted(object->id_);
    registerUndo([this, object] { revive(object); });
}

// The undo of `remove`: the same object returns, marked dirty so that the save writes it back,
// with its own undo that removes it.
void NotebookStore::revive(const std::shared_ptr<ModelObject>& object) {
    if (object->isInserted()) {
        return;
    }
    const ChangeScope scope(*this);
    attach(object, true);
    registerUndo([this, object] { remove(object); });
}

// Deletes with the links resolved first, all in one change scope, so that observers get one change
// set and undo gets one group. A folder's notebooks only leave the folder and survive, while a
// notebook takes its rows and placeholders with it. Null, foreign and already deleted objects are
// ignored.
void NotebookStore::deleteObject(const std::shared_ptr<ModelObject>& object) {
    if (!object || object->recorder_ != this || object->deleted_) {
        return;
    }
    const ChangeScope scope(*this);
    switch (object->kind_) {
        case EntityKind::folder: {
            const auto folder = std::static_pointer_cast<Folder>(object);
            const auto members = folder->notebooks_;
            for (const auto& notebook : members) {
                notebook->setFolder(nullptr);
            }
            break;
        }
        case EntityKind::notebook: {
            const auto notebook = std::static_pointer_cast<Notebook>(object);
            // Iterated over copies: deleting a row or placeholder takes it out of the notebook's
            // lists.
            const auto rows = notebook->rows_;
            for (const auto& row : rows) {
                deleteObject(row);
            }
            const auto placeholders = notebook->placeholders_;
            for (const auto& placeholder : placeholders) {
                deleteObject(placeholder);
            }
            notebook->setFolder(nullptr);
            break;
        }
        case EntityKind::notebookRow:
            std::static_pointer_cast<NotebookRow>(object)->setNotebook(nullptr);
            break;
        case EntityKind::placeholder:
            std::static_pointer_cast<Placeholder>(object)->setNotebook(nullptr);
            break;
    }
    remove(object);
}

// Runs `block` as one change: nested edits deliver their changes once, when the outermost scope
// ends.
void NotebookStore::performChange(const std::function<void()>& block) {
    const ChangeScope scope(*this);
    block();
}

// Unlike a plain change, this saves at once and reports the outcome, rather than waiting for the
// autosave.
void NotebookStore::transaction(const std::function<void()>& block, SaveCompletion completion) {
    performChange(block);
    save(std::move(completion));
}

std::shared_ptr<ModelObject> NotebookStore::object(const std::string& id) const {
    const auto found = graph_.objects.find(id);
    return found == graph_.objects.end() ? nullptr : found->second;
}

// `lastChange_` takes a number from an increasing counter, so that `save` can tell whether the
// object changed after its snapshot. Keyed by id, repeated edits keep one entry.
void NotebookStore::markDirty(ModelObject& object) {
    object.lastChange_ = ++changeCounter_;
    dirty_[object.id_] = object.shared_from_this();
}

// Without an undo manager nothing is recorded, which `merge` relies on by clearing `undoManager_`
// for its length.
void NotebookStore::registerUndo(std::function<void()> action, const std::string& coalescingKey) {
    if (!undoManager_) {
        return;
    }
    undoManager_->registerUndo(this, std::move(action), coalescingKey);
}

// Only the outermost change opens an undo group, and none while the manager is undoing or redoing.
// The depth is counted regardless, so that `endChange` still delivers at the right level.
void NotebookStore::beginChange() {
    if (changeDepth_++ == 0 && undoManager_ && !undoManager_->isUndoing() &&
        !undoManager_->isRedoing()) {
        // The manager that opened the group is remembered, so that `endChange` closes it even if
        // `setUndoManager` swapped managers meanwhile.
        groupManager_ = undoManager_;
        groupManager_->beginUndoGrouping();
    }
}

// At the outermost end the group is closed before `deliver`, so observers that edit in response
// start a change of their own.
void NotebookStore::endChange() {
    if (--changeDepth_ > 0) {
        return;
    }
    if (const auto manager = std::exchange(groupManager_, nullptr)) {
        manager->endUndoGrouping();
    }
    deliver();
}

// Records an attribute change. An object of this store is marked dirty, and a change is noted
// unless it is deleted. An object of no store only registers the undo action. When `beginTyping`
// named this object and attribute, the key makes the undo manager merge successive edits: typing
// into row `r1`'s text uses the key `r1.text`.
void NotebookStore::recordUpdate(ModelObject& object, std::string_view attribute,
                                 std::function<void()> undo) {
    std::string key;
    if (object.recorder_ == this) {
        markDirty(object);
        if (!object.deleted_) {
            changes_.noteUpdated(object.id_);
        }
        if (!typingKey_.empty() && typingKey_ == object.id_ + "." + std::string(attribute)) {
            key = typingKey_;
        }
    }
    registerUndo(std::move(undo), key);
}

// Like `recordUpdate`, without an undo action and for live objects of this store only.
void NotebookStore::noteUpdated(ModelObject& object) {
    if (object.recorder_ == this && !object.deleted_) {
        markDirty(object);
        changes_.noteUpdated(object.id_);
    }
}

// Both queues are emptied before any observer runs, so edits made by an observer collect in fresh
// ones. Object changes go out before notifications, and only object changes schedule an autosave.
void NotebookStore::deliver() {
    const ChangeSet changes = std::exchange(changes_, {});
    const auto notifications = std::exchange(notifications_, {});
    if (!changes.empty()) {
        // Copies: an observer may add or remove observers.
        const auto observers = changeObservers_;
        for (const auto& [key, observer] : observers) {
            observer(changes);
        }
    }
    if (!notifications.empty()) {
        const auto observers = notificationObservers_;
        for (const auto& notification : notifications) {
            for (const auto& [key, observer] : observers) {
                observer(notification);
            }
        }
    }
    if (!changes.empty()) {
        scheduleAutosave();
    }
}

// The timer's callback posts to the owner's thread, where the save runs only while the store is
// alive. Nothing is scheduled while unavailable or with nothing dirty.
void NotebookStore::scheduleAutosave() {
    if (state_ != State::available || dirty_.empty()) {
        return;
    }
    timer_->schedule(autosaveDelay_, [this, alive = std::weak_ptr<int>(alive_), post = post_] {
        post([this, alive] {
            if (alive.lock()) {
                save();
            }
        });
    });
}

// Setting the same manager again does nothing. Every manager set is remembered weakly, so that the
// destructor can remove this store's actions from it even after a replacement.
void NotebookStore::setUndoManager(std::shared_ptr<UndoManager> undoManager) {
    if (undoManager_ == undoManager) {
        return;
    }
    if (undoManager_ && undoObserver_ != 0) {
        undoManager_->removeObserver(undoObserver_);
        undoObserver_ = 0;
    }
    undoManager_ = std::move(undoManager);
    if (!undoManager_) {
        return;
    }
    touchedManagers_.push_back(undoManager_);
    // An undo or redo is one change: its writes reach the observers as one change set.
    undoObserver_ = undoManager_->addObserver([this](UndoManager::Event event) {
        if (event == UndoManager::Event::willUndo || event == UndoManager::Event::willRedo) {
            beginChange();
        } else {
            endChange();
        }
    });
}

// The key has the form `id.attribute`, matched by `recordUpdate`.
void NotebookStore::beginTyping(const ModelObject& object, std::string_view attribute) {
    typingKey_ = object.id() + "." + std::string(attribute);
}

// Ends the merging, so that the next edit becomes a separate undo step.
void NotebookStore::endTyping() {
    typingKey_.clear();
    if (undoManager_) {
        undoManager_->endCoalescing();
    }
}

// Keys come from one increasing counter shared with `observeNotifications`, so a token never
// removes another observer. Its removal does nothing once the store is gone.
StoreObservation NotebookStore::observeChanges(std::function<void(const ChangeSet&)> observer) {
    const uint64_t key = nextObserver_++;
    changeObservers_.emplace(key, std::move(observer));
    return StoreObservation([this, key, alive = std::weak_ptr<int>(alive_)] {
        if (alive.lock()) {
            changeObservers_.erase(key);
        }
    });
}

StoreObservation NotebookStore::observeNotifications(
    std::function<void(const StoreNotification&)> observer) {
    const uint64_t key = nextObserver_++;
    notificationObservers_.emplace(key, std::move(observer));
    return StoreObservation([this, key, alive = std::weak_ptr<int>(alive_)] {
        if (alive.lock()) {
            notificationObservers_.erase(key);
        }
    });
}

// Queued inside a change scope, so the notification goes out at the end of the outermost change,
// or at once when none is open.
void NotebookStore::post(StoreNotification notification) {
    const ChangeScope scope(*this);
    notifications_.push_back(std::move(notification));
}

// Turns an object into a file record. Fields of other kinds stay at their defaults, and a parent
// id is none when the link is empty or its parent no longer exists.
StoredObject NotebookStore::stored(const ModelObject& object) const {
    StoredObject record{.kind = object.kind_, .id = object.id_, .seq = object.seq_};
    const auto parentId = [](const auto& parent) -> std::optional<std::string> {
        if (const auto held = parent.lock()) {
            return held->id();
        }
        return std::nullopt;
    };
    switch (object.kind_) {
        case EntityKind::folder:
            record.name = static_cast<const Folder&>(object).name_;
            break;
        case EntityKind::notebook: {
            const auto& notebook = static_cast<const Notebook&>(object);
            record.name = notebook.name_;
            record.trashed = notebook.trashed_;
            record.parent = parentId(notebook.folder_);
            break;
        }
        case EntityKind::notebookRow: {
            const auto& row = static_cast<const NotebookRow&>(object);
            record.itemOrder = row.itemOrder_;
            record.text = row.text_;
            record.type = row.rawType_;
            record.trashed = row.trashed_;
            record.parent = parentId(row.notebook_);
            break;
        }
        case EntityKind::placeholder: {
            const auto& placeholder = static_cast<const Placeholder&>(object);
            record.name = placeholder.name_;
            record.text = placeholder.value_;
            record.created = secondsSince1970(placeholder.created_);
            record.trashed = placeholder.trashed_;
            record.parent = parentId(placeholder.notebook_);
            break;
        }
    }
    return record;
}

void NotebookStore::save(SaveCompletion completion) {
    // This save covers whatever an autosave would have written.
    timer_->cancel();
    if (state_ != State::available) {
        // The error is delivered on the owner's thread, as on success, never from within this
        // call.
        if (completion) {
            const std::string message = state_ == State::loading
                                            ? "the notebook store is still loading"
                                            : unavailableMessage_;
            toOwner()([completion, message] {
                completion(NotebookStoreError(NotebookStoreError::Case::unavailable, message));
            });
        }
        return;
    }
    auto snapshot = std::make_shared<StoreSnapshot>();
    auto written =
        std::make_shared<std::vector<std::pair<std::shared_ptr<ModelObject>, uint64_t>>>();
    // The snapshot is taken on the owner's thread. Each object is paired with its `lastChange_` of
    // this moment to judge later which entries the write covered.
    for (const auto& [id, object] : dirty_) {
        written->emplace_back(object, object->lastChange_);
        if (object->deleted_) {
            snapshot->deletions.emplace_back(object->kind_, id);
        } else {
            snapshot->upserts.push_back(stored(*object));
        }
    }
    writer_.post([this, onOwner = toOwner(), file = file_, snapshot, written, completion,
                  retrying = saveFailure_.has_value()]() mutable {
        std::optional<std::string> error;
        std::optional<std::string> unusable;
        try {
            file->save(*snapshot);
        } catch (const std::exception& failure) {
            error = failure.what();
            // A save tried again every few seconds on a full disk says so once.
            if (!retrying) {
                Logger::application().error("failed to save context, {}", Public(*error));
            }
            // A file found unusable before the write gave its reason; after any other
            // failure it is looked at.
            const auto* storeError = dynamic_cast<const NotebookStoreError*>(&failure);
            // An unavailable error carries its own reason. After any other failure, the file is
            // asked whether it became unusable, which gives none when it can still be written.
            unusable = storeError != nullptr &&
                               storeError->errorCase() == NotebookStoreError::Case::unavailable
                           ? error
                           : file->unusableMessage();
        }
        onOwner([this, written, error, unusable, completion] {
            if (unusable) {
                // Every later save would fail alike: the changes stay in memory, pending,
                // and the owner learns that they cannot be kept.
                becomeUnavailable(*unusable);
            }
            // After a failure nothing leaves `dirty_`, so the next save writes everything again.
            if (!error) {
                for (const auto& [object, change] : *written) {
                    // A write made after the snapshot keeps the object pending.
                    if (object->lastChange_ == change) {
                        dirty_.erase(object->id_);
                    }
                }
            }
            // A store just made unavailable gets no failure message and no retry.
            if (state_ == State::available) {
                noteSaveOutcome(error);
            }
            if (completion) {
                completion(error ? std::optional(NotebookStoreError(
                                       NotebookStoreError::Case::saveFailed, *error))
                                 : std::nullopt);
            }
        });
    });
}

// Tracks the save failure shown to the user. A success after failure clears it and notifies once.
// A failure notifies only when its message differs from the one shown, so a repeated disk error is
// reported once, and it always schedules another try after the autosave delay.
void NotebookStore::noteSaveOutcome(const std::optional<std::string>& error) {
    if (!error) {
        if (saveFailure_) {
            saveFailure_.reset();
            post({storeSaveFailureNotification, {}});
        }
        return;
    }
    // The file is usable, so the cause may pass (space freed, the folder writable again):
    // the changes are tried again rather than left to a later edit or to the quit.
    const std::string message =
        localized("Notebook changes could not be saved in the notebook store ",
                  "Start of the message shown when saving notebooks failed") +
        "\"" + file_->path().string() + "\" (" + *error + "). " +
        localized("Korvane keeps trying.", "End of the message shown when saving notebooks failed");
    if (saveFailure_ != message) {
        saveFailure_ = message;
        post({storeSaveFailureNotification, {}});
    }
    scheduleAutosave();
}

// Happens once: later calls keep the first message. Cancelling the timer stops retries; the dirty
// objects stay in memory.
void NotebookStore::becomeUnavailable(const std::string& message) {
    if (state_ == State::unavailable) {
        return;
    }
    timer_->cancel();
    state_ = State::unavailable;
    unavailableMessage_ = message;
    post({storeAvailabilityNotification, {}});
}

// One reload serves every request queued during the load, and then each completion runs. After a
// failed load the reload finds the store unavailable and only passes the completions to the owner.
void NotebookStore::reloadAfterLoad() {
    auto waiting = std::exchange(reloadsAfterLoad_, {});
    if (waiting.empty()) {
        return;
    }
    reload([waiting = std::move(waiting)] {
        for (const auto& completion : waiting) {
            if (completion) {
                completion();
            }
        }
    });
}

void NotebookStore::reload(std::function<void()> completion) {
    if (state_ == State::loading) {
        // The load may have read the file before the other process wrote it: read again
        // once the objects are here, or what it wrote stays unseen until its next write.
        reloadsAfterLoad_.push_back(std::move(completion));
        return;
    }
    if (state_ != State::available) {
        if (completion) {
            toOwner()(std::move(completion));
        }
        return;
    }
    // A read failure is only logged: the graph stays as it was, and the completion still runs.
    writer_.post([this, onOwner = toOwner(), file = file_, completion = std::move(completion)] {
        std::shared_ptr<StoreContents> contents;
        try {
            contents = std::make_shared<StoreContents>(file->reread());
        } catch (const std::exception& failure) {
            Logger::application().error("failed to reload the notebook store, {}",
                                        Public(failure.what()));
        }
        onOwner([this, contents, completion] {
            if (contents) {
                merge(*contents);
            }
            if (completion) {
                completion();
            }
        });
    });
}

namespace {

// Moves `child` from its old parent's list to the new parent's, setting its link, with nothing
// marked dirty, noted or undoable. Returns false and does nothing when the parent is unchanged.
// Erase-remove takes out every occurrence of the child from the old list.
template <typename Child, typename Parent>
bool relinkStored(const std::shared_ptr<Child>& child, std::weak_ptr<Parent> Child::*toOne,
                  std::vector<std::shared_ptr<Child>> Parent::*toMany,
                  const std::shared_ptr<Parent>& parent) {
    const auto old = ((*child).*toOne).lock();
    if (old == parent) {
        return false;
    }
    if (old) {
        auto& list = (*old).*toMany;
        list.erase(std::remove(list.begin(), list.end(), child), list.end());
    }
    (*child).*toOne = parent;
    if (parent) {
        ((*parent).*toMany).push_back(child);
    }
    return true;
}

// relinkStored, noting both the parent left and the parent joined as updated.
template <typename Child, typename Parent>
bool relinkStoredNoting(const std::shared_ptr<Child>& child, std::weak_ptr<Parent> Child::*toOne,
                        std::vector<std::shared_ptr<Child>> Parent::*toMany,
                        const std::shared_ptr<Parent>& parent, ChangeSet& changes) {
    const auto old = ((*child).*toOne).lock();
    if (!relinkStored(child, toOne, toMany, parent)) {
        return false;
    }
    if (old) {
        changes.noteUpdated(old->id());
    }
    if (parent) {
        changes.noteUpdated(parent->id());
    }
    return true;
}

// Assigns only a differing value and says whether it did, so that `merge` notes only real changes.
template <typename T>
bool update(T& member, const T& value) {
    if (member == value) {
        return false;
    }
    member = value;
    return true;
}

}  // namespace

// Brings the graph in line with the file's contents. Objects with unsaved local changes are
// skipped, so local edits win until saved. Objects missing here are added or revived, and objects
// the file lost are forgotten. All of it is one change scope, delivered as one change set.
void NotebookStore::merge(const StoreContents& contents) {
    // Without an undo manager for its length: a change made on another machine is not one
    // the user here can undo.
    const auto manager = std::exchange(undoManager_, nullptr);
    {
        const ChangeScope scope(*this);
        std::set<std::string> present;
        std::vector<std::string> trashedNow;
        // The deleted objects of this store by id, gathered when first needed.
        std::optional<std::unordered_map<std::string, std::shared_ptr<ModelObject>>> deleted;
        const auto deletedHere = [this, &deleted](const std::string& id) {
            if (!deleted) {
                deleted.emplace();
                for (const auto& weak : graph_.attached) {
                    const auto held = weak.lock();
                    if (held && held->deleted_ && held->recorder_ == this) {
                        deleted->emplace(held->id_, held);
                    }
                }
            }
            const auto found = deleted->find(id);
            return found == deleted->end() ? nullptr : found->second;
        };
        for (const StoredObject& record : contents.objects) {
            present.insert(record.id);
            if (dirty_.contains(record.id)) {
                continue;
            }
            std::shared_ptr<ModelObject> object = this->object(record.id);
            bool changed = false;
            if (!object) {
                // The kind must match as well as the id, before the old instance is reused.
                if (auto known = deletedHere(record.id); known && known->kind_ == record.kind) {
                    // Deleted here, and back in the file since another machine's later edit
                    // won: the same object comes back, so that an undo of the deletion
                    // finds it in place instead of adding a second one.
                    object = std::move(known);
                    object->seq_ = record.seq;
                } else {
                    // `buildGraph` run on a single record yields exactly one object, taken next.
                    Graph built = buildGraph([&record](const StoredObjectSink& sink) {
                        StoredObject copy = record;
                        sink.take(copy);
                    });
                    object = built.objects.begin()->second;
                    // `buildGraph` set `recorder_` to this store. Clearing it makes `attach` treat
                    // the object as new and add it to `attached`.
                    object->recorder_ = nullptr;
                }
                // A new object of this process may hold the same number until it is saved.
                if (graph_.bySeq[slot(record.kind)].contains(object->seq_)) {
                    object->seq_ = graph_.nextSeq;
                }
                graph_.nextSeq = std::max(graph_.nextSeq, object->seq_ + 1);
                // Not dirty: the file already holds this version.
                attach(object, false);
            }
            const auto notebookOf = [this, &record]() -> std::shared_ptr<Notebook> {
                // Resolved against the current graph, so a parent whose record has not been merged
                // yet leaves the child unlinked.
                return record.parent ? this->object<Notebook>(*record.parent) : nullptr;
            };
            switch (record.kind) {
                case EntityKind::folder:
                    changed = update(std::static_pointer_cast<Folder>(object)->name_, record.name);
                    break;
                case EntityKind::notebook: {
                    const auto notebook = std::static_pointer_cast<Notebook>(object);
                    changed |= update(notebook->name_, record.name);
                    // A notebook trashed by the other process gets the same notification as a
                    // deleted one.
                    if (!notebook->trashed_ && record.trashed) {
                        trashedNow.push_back(record.id);
                    }
                    changed |= update(notebook->trashed_, record.trashed);
                    const auto folder =
                        record.parent ? this->object<Folder>(*record.parent) : nullptr;
                    changed |= relinkStoredNoting(notebook, &Notebook::folder_, &Folder::notebooks_,
                                                  folder, changes_);
                    break;
                }
                case EntityKind::notebookRow: {
                    const auto row = std::static_pointer_cast<NotebookRow>(object);
                    changed |= update(row->itemOrder_, record.itemOrder);
                    changed |= update(row->text_, record.text);
                    changed |= update(row->rawType_, record.type);
                    changed |= update(row->trashed_, record.trashed);
                    changed |= relinkStoredNoting(row, &NotebookRow::notebook_, &Notebook::rows_,
                                                  notebookOf(), changes_);
                    break;
                }
                case EntityKind::placeholder: {
                    const auto placeholder = std::static_pointer_cast<Placeholder>(object);
                    changed |= update(placeholder->name_, record.name);
                    changed |= update(placeholder->value_, record.text);
                    changed |=
                        update(placeholder->created_, dateFromSecondsSince1970(record.created));
                    changed |= update(placeholder->trashed_, record.trashed);
                    changed |= relinkStoredNoting(placeholder, &Placeholder::notebook_,
                                                  &Notebook::placeholders_, notebookOf(), changes_);
                    break;
                }
            }
            if (changed) {
                changes_.noteUpdated(record.id);
            }
        }
        // What the file lost was deleted elsewhere; rows before their notebook, notebooks
        // before their folder, so that each goes out of a list that is still there.
        std::vector<std::shared_ptr<ModelObject>> gone;
        for (const EntityKind kind : {EntityKind::placeholder, EntityKind::notebookRow,
                                      EntityKind::notebook, EntityKind::folder}) {
            for (const auto& [seq, object] : graph_.bySeq[slot(kind)]) {
                // Absent from the file but dirty here, an object is a local one not yet saved and
                // stays.
                if (!present.contains(object->id_) && !dirty_.contains(object->id_)) {
                    gone.push_back(object);
                }
            }
        }
        for (const auto& object : gone) {
            // Unlike `remove`, nothing is marked dirty or undoable: the file already lacks the
            // object.
            forget(object);
            if (object->kind_ == EntityKind::notebook) {
                post({notebookDeletedNotification, object->id_});
            }
        }
        for (const auto& id : trashedNow) {
            post({notebookDeletedNotification, id});
        }
    }
    // Restored only after the scope has ended and delivered, so that no grouping of this merge
    // reaches the manager.
    undoManager_ = manager;
}

// Takes a deleted-elsewhere object out of the graph with no dirty mark and no undo. A folder's
// notebooks leave it and are noted updated. A notebook leaves its folder, and its rows and
// placeholders are unlinked without being noted. A row or placeholder leaves its notebook, and
// that notebook is noted updated.
void NotebookStore::forget(const std::shared_ptr<ModelObject>& object) {
    switch (object->kind_) {
        case EntityKind::folder: {
            const auto folder = std::static_pointer_cast<Folder>(object);
            for (const auto& notebook : std::vector(folder->notebooks_)) {
                relinkStored(notebook, &Notebook::folder_, &Folder::notebooks_,
                             std::shared_ptr<Folder>());
                changes_.noteUpdated(notebook->id());
            }
            break;
        }
        case EntityKind::notebook: {
            const auto notebook = std::static_pointer_cast<Notebook>(object);
            relinkStored(notebook, &Notebook::folder_, &Folder::notebooks_,
                         std::shared_ptr<Folder>());
            for (const auto& row : std::vector(notebook->rows_)) {
                relinkStored(row, &NotebookRow::notebook_, &Notebook::rows_,
                             std::shared_ptr<Notebook>());
            }
            for (const auto& placeholder : std::vector(notebook->placeholders_)) {
                relinkStored(placeholder, &Placeholder::notebook_, &Notebook::placeholders_,
                             std::shared_ptr<Notebook>());
            }
            break;
        }
        case EntityKind::notebookRow: {
            relinkStoredNoting(std::static_pointer_cast<NotebookRow>(object),
                               &NotebookRow::notebook_, &Notebook::rows_,
                               std::shared_ptr<Notebook>(), changes_);
            break;
        }
        case EntityKind::placeholder: {
            relinkStoredNoting(std::static_pointer_cast<Placeholder>(object),
                               &Placeholder::notebook_, &Notebook::placeholders_,
                               std::shared_ptr<Notebook>(), changes_);
            break;
        }
    }
    graph_.objects.erase(object->id_);
    graph_.bySeq[slot(object->kind_)].erase(object->seq_);
    object->deleted_ = true;
    changes_.noteDeleted(object->id_);
}

// Copies the notebooks of an older store. The source is read on the writer, and the objects are
// built and numbered on the owner's thread. The snapshot is written on the writer, and only after
// a successful write are the objects attached. Any failure is logged and passed to `completion` as
// its message; success passes none.
void NotebookStore::copyLegacyNotebooks(
    LegacyNotebookSource source,
    std::function<void(const std::optional<std::string>&)> completion) {
    const auto fail = [completion](const std::string& error) {
        Logger::application().error("failed to migrate notebooks. {}", Public(error));
        if (completion) {
            completion(error);
        }
    };
    if (state_ != State::available) {
        fail(state_ == State::loading ? "the notebook store is still loading"
                                      : unavailableMessage_);
        return;
    }
    using Legacy = std::vector<std::pair<NotebookV0, std::vector<NotebookRowV0>>>;
    writer_.post([this, onOwner = toOwner(), source = std::move(source), fail, completion] {
        auto legacy = std::make_shared<Legacy>();
        try {
            for (auto& notebook : source.listNotebooks()) {
                auto rows = source.listNotebookItems(notebook.id());
                legacy->emplace_back(std::move(notebook), std::move(rows));
            }
        } catch (const std::exception& failure) {
            onOwner([fail, error = std::string(failure.what())] { fail(error); });
            return;
        }
        onOwner([this, onOwner, legacy, fail, completion] {
            // Built apart from the graph, saved, and only then added: a failure leaves the
            // store as it was, and the next run copies everything once.
            auto objects = std::make_shared<std::vector<std::shared_ptr<ModelObject>>>();
            // Keyed by the legacy folder name, so that notebooks naming the same folder share one.
            std::map<std::string, std::shared_ptr<Folder>> folders;
            for (const auto& [legacyNotebook, legacyRows] : *legacy) {
                auto notebook = std::make_shared<Notebook>(legacyNotebook.name);
                notebook->setTrashed(legacyNotebook.deleted);
                objects->push_back(notebook);
                // A deleted notebook is in Recently Deleted, as one this application deletes:
                // in no folder, so that the folder neither lists it nor erases it with its own
                // deletion. A folder that only deleted notebooks named is not made.
                if (legacyNotebook.folder && !legacyNotebook.deleted) {
                    auto& folder = folders[*legacyNotebook.folder];
                    if (!folder) {
                        folder = std::make_shared<Folder>(*legacyNotebook.folder);
                        objects->push_back(folder);
                    }
                    notebook->setFolder(folder);
                }
                for (const auto& legacyRow : legacyRows) {
                    // Rows deleted in the old store are not copied.
                    if (legacyRow.deleted) {
                        continue;
                    }
                    auto row = std::make_shared<NotebookRow>(legacyRow.itemOrder, legacyRow.text,
                                                             legacyRowType(legacyRow.type));
                    row->setNotebook(notebook);
                    objects->push_back(row);
                }
            }
            auto snapshot = std::make_shared<StoreSnapshot>();
            for (const auto& object : *objects) {
                // Numbered on the owner's thread before the write, from the same counter as local
                // edits. `attach` later keeps these numbers unless one was taken meanwhile.
                object->seq_ = graph_.nextSeq++;
                snapshot->upserts.push_back(stored(*object));
            }
            writer_.post([this, onOwner, file = file_, snapshot, objects, fail, completion] {
                try {
                    file->save(*snapshot);
                } catch (const std::exception& failure) {
                    onOwner([fail, error = std::string(failure.what())] { fail(error); });
                    return;
                }
                onOwner([this, objects, completion] {
                    performChange([&] {
                        for (const auto& object : *objects) {
                            // Not dirty, since the file holds these objects already; still one
                            // change, so observers see all of them at once.
                            attach(object, false);
                        }
                    });
                    if (completion) {
                        completion(std::nullopt);
                    }
                });
            });
        });
    });
}

}  // namespace korvane
