#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "KorvaneKit/notebooks/ChangeSet.h"
#include "KorvaneKit/notebooks/Folder.h"
#include "KorvaneKit/notebooks/LegacyNotebookSource.h"
#include "KorvaneKit/notebooks/ModelObject.h"
#include "KorvaneKit/notebooks/Notebook.h"
#include "KorvaneKit/notebooks/NotebookFetch.h"
#include "KorvaneKit/notebooks/NotebookRow.h"
#include "KorvaneKit/notebooks/NotebookStoreError.h"
#include "KorvaneKit/notebooks/Placeholder.h"
#include "KorvaneKit/notebooks/SaveTimer.h"
#include "KorvaneKit/notebooks/StoredObject.h"
#include "KorvaneKit/notebooks/UndoManager.h"
#include "KorvaneKit/platform/Env.h"
#include "KorvaneKit/support/SerialExecutor.h"

namespace korvane {

class NotebookStoreFile;

// Removes an observer from its store when it goes away (or does nothing once the store has).
class StoreObservation {
  public:
    StoreObservation() = default;
    explicit StoreObservation(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ~StoreObservation() { reset(); }
    StoreObservation(StoreObservation&& other) noexcept : cancel_(std::move(other.cancel_)) {
        other.cancel_ = nullptr;
    }
    StoreObservation& operator=(StoreObservation&& other) noexcept {
        if (this != &other) {
            reset();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    void reset() {
        if (cancel_) {
            std::exchange(cancel_, nullptr)();
        }
    }

  private:
    std::function<void()> cancel_;
};

// The notebook store of a process (the model context): the object graph of every folder,
// notebook, row and placeholder, kept in memory on the thread that owns the store (the UI
// thread), and the file `data.store` that a writer thread of its own loads and saves through
// its own database connection, so that the owning thread never waits on SQLite.
//
// Every write to an inserted object is a pending change; while an undo manager is set it is
// also an undoable one. Writes made together in performChange() (and every model operation)
// are one change: when the outermost change ends, one ChangeSet reaches the change observers,
// then the notifications the change posted reach the notification observers, and the
// autosave timer restarts. Deleted objects stay allocated, unlinked and marked deleted, so
// whoever still holds one reads its last values, and undo brings back the same objects.
//
// Work of the writer thread reaches the owner through `post`, which must run the function it
// is given on the owning thread (a Qt caller posts to its event loop); completions and load
// results run there. Everything else is called on the owning thread only.
class NotebookStore final : public ChangeRecorder {
  public:
    using Post = std::function<void(std::function<void()>)>;
    // Called on the owning thread once a save ended: without a value when it succeeded.
    using SaveCompletion = std::function<void(const std::optional<NotebookStoreError>&)>;

    struct Options {
        // The store file; see defaultPath().
        std::filesystem::path path;
        Post post;
        // Restarted after each change; a ThreadSaveTimer when absent.
        std::unique_ptr<SaveTimer> timer;
        std::chrono::milliseconds autosaveDelay{2000};
        Env* env = nullptr;
    };

    enum class State { loading, available, unavailable };

    explicit NotebookStore(Options options);
    // Saves what is pending and waits for the writer to finish (the process's quit).
    ~NotebookStore() override;
    NotebookStore(const NotebookStore&) = delete;
    NotebookStore& operator=(const NotebookStore&) = delete;

    // "data" + paths::dbFileSuffix + ".store" in the folder of the shared database.
    static std::filesystem::path defaultPath();
    // The same file in `dataDirectory`, the folder of another container's shared database.
    static std::filesystem::path defaultPath(const std::filesystem::path& dataDirectory);

    // Reads the file on the writer thread and builds the graph; `completion` runs on the
    // owning thread when the store is available or unavailable. A store that cannot be used
    // stays unavailable until the process ends, with one message naming the file and reason.
    void load(std::function<void()> completion = {});
    // A store becomes unavailable when it cannot be loaded, or later when a save failed and
    // found the file unusable (damaged, replaced by a newer version's, no longer writable);
    // it posts storeAvailabilityNotification then, as it does when a load ends. Its changes stay in
    // memory, pending, and are never written.
    State state() const { return state_; }
    bool isAvailable() const { return state_ == State::available; }
    // Changes made here that are not saved, and may be lost when the process ends: the store
    // is unavailable (they never will be), or its last save failed (see saveFailure()).
    bool hasUnsavedChanges() const {
        return !dirty_.empty() && (state_ == State::unavailable || saveFailure_.has_value());
    }
    const std::string& unavailableMessage() const { return unavailableMessage_; }
    // Why the last save of the usable store failed (a full disk, a folder that refuses the
    // file), naming the file and the reason; none once a save went through. While there is
    // one, the store tries again autosaveDelay after each failure, and its changes stay
    // pending. Its coming and going posts storeSaveFailureNotification.
    const std::optional<std::string>& saveFailure() const { return saveFailure_; }
    // What keeps hasUnsavedChanges() true: the unavailable message, or the save failure.
    std::string unsavedChangesReason() const {
        return state_ == State::unavailable ? unavailableMessage_ : saveFailure_.value_or("");
    }
    const std::string& storeIdentifier() const { return storeIdentifier_; }
    // The store file.
    const std::filesystem::path& path() const;

    // Adds an object (and with undo, takes it out again). Throws std::logic_error for an
    // object of another store.
    void insert(const std::shared_ptr<ModelObject>& object);
    // Deletes an object with the delete rules: a notebook's rows and placeholders go with it;
    // a folder's notebooks, and the other side of every relationship, only lose the link.
    void deleteObject(const std::shared_ptr<ModelObject>& object);
    // Runs `block` as one change.
    void performChange(const std::function<void()>& block);
    // Runs `block` as one change, then saves.
    void transaction(const std::function<void()>& block, SaveCompletion completion = {});
    // Writes every pending change in one transaction on the writer thread. A failure is
    // logged as "failed to save context, <error>" (once for failures in a row), keeps the
    // changes pending, becomes saveFailure() and reaches `completion`; the save is tried again
    // later. On an unavailable store nothing is written and `completion` gets the store's
    // message. A failure that finds the file unusable makes the store unavailable.
    void save(SaveCompletion completion = {});
    bool hasChanges() const { return !dirty_.empty(); }
    // Ends, now and from then on, the writer's waits for another program's lock on the file:
    // a save that meets one fails at once (busy) and its changes stay pending. For a quit the
    // user chose not to wait for, so that the final save does not hold the process.
    void stopWaitingForLocks() { lockWaits_.request_stop(); }

    // The live object with this id, or nullptr (also for a deleted one).
    std::shared_ptr<ModelObject> object(const std::string& id) const;
    template <typename T>
    std::shared_ptr<T> object(const std::string& id) const {
        auto found = object(id);
        return found && found->kind() == T::entityKind ? std::static_pointer_cast<T>(found)
                                                       : nullptr;
    }
    // The live objects of one entity that match `predicate`, stably sorted by `sort` (first
    // comparator first); without a sort, in insertion order.
    template <typename T>
    std::vector<std::shared_ptr<T>> fetch(const FetchPredicate<T>& predicate = {},
                                          const std::vector<SortComparator<T>>& sort = {}) const {
        std::vector<std::shared_ptr<T>> found;
        for (const auto& [seq, object] : graph_.bySeq[static_cast<size_t>(T::entityKind)]) {
            auto typed = std::static_pointer_cast<T>(object);
            if (!predicate || predicate(*typed)) {
                found.push_back(std::move(typed));
            }
        }
        if (!sort.empty()) {
            std::stable_sort(found.begin(), found.end(), [&sort](const auto& a, const auto& b) {
                for (const auto& comparator : sort) {
                    if (const int result = comparator(*a, *b); result != 0) {
                        return result < 0;
                    }
                }
                return false;
            });
        }
        return found;
    }

    // The undo manager of the active window; none makes changes without undo. Changes made
    // while undoing or redoing through it form one change set.
    void setUndoManager(std::shared_ptr<UndoManager> undoManager);
    UndoManager* undoManager() const { return undoManager_.get(); }

    // While a text field has the focus: its keystroke writes to `attribute` of `object`
    // coalesce into one unnamed undo step, until endTyping().
    void beginTyping(const ModelObject& object, std::string_view attribute);
    void endTyping();

    StoreObservation observeChanges(std::function<void(const ChangeSet&)> observer);
    StoreObservation observeNotifications(std::function<void(const StoreNotification&)> observer);
    // Hands `notification` to the notification observers after the current change's set.
    void post(StoreNotification notification);

    // Reads the file again after another process (the agent's cloud mirror) wrote it, and
    // brings the graph in step as one change without undo: objects the file gained are
    // inserted, changed ones updated and relinked, and those it lost deleted; a notebook that
    // went away or into Recently Deleted posts "notebook.deleted". An object with a change of
    // this process not saved yet keeps it (its save goes out later and so wins). A failure
    // is logged and changes nothing. Asked for while loading, it runs once the load ended.
    // `completion` runs on the owning thread at the end.
    void reload(std::function<void()> completion = {});

    // Copies every legacy notebook with its folder and rows: read on the writer thread,
    // saved in one transaction, then added as one change without undo. Any failure leaves
    // the store as it was, logs "failed to migrate notebooks. <error>" and reaches
    // `completion` with the error text.
    void copyLegacyNotebooks(LegacyNotebookSource source,
                             std::function<void(const std::optional<std::string>&)> completion);

    // ChangeRecorder
    void beginChange() override;
    void endChange() override;
    void recordUpdate(ModelObject& object, std::string_view attribute,
                      std::function<void()> undo) override;
    void noteUpdated(ModelObject& object) override;

  private:
    void attach(const std::shared_ptr<ModelObject>& object, bool dirty);
    void remove(const std::shared_ptr<ModelObject>& object);
    void merge(const StoreContents& contents);
    // Runs the reloads asked for while loading, once the load ended.
    void reloadAfterLoad();
    void becomeUnavailable(const std::string& message);
    // Notes how a save of the usable store ended: `error` when it failed.
    void noteSaveOutcome(const std::optional<std::string>& error);
    // Takes an object out of the graph for a deletion made elsewhere: unlinked, not pending.
    void forget(const std::shared_ptr<ModelObject>& object);
    void revive(const std::shared_ptr<ModelObject>& object);
    void markDirty(ModelObject& object);
    void registerUndo(std::function<void()> action, const std::string& coalescingKey = {});
    void deliver();
    void scheduleAutosave();
    // A function, safe to call from any thread (it touches no member), that runs a job on
    // the owning thread later unless the store is gone by then.
    using ToOwner = std::function<void(std::function<void()>)>;
    ToOwner toOwner() const;
    StoredObject stored(const ModelObject& object) const;

    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    Post post_;
    std::unique_ptr<SaveTimer> timer_;
    std::chrono::milliseconds autosaveDelay_;
    State state_ = State::loading;
    std::string unavailableMessage_;
    std::optional<std::string> saveFailure_;
    std::string storeIdentifier_;
    // The completions of reloads asked for while loading.
    std::vector<std::function<void()>> reloadsAfterLoad_;

    // The objects of the store; built on the writer thread while loading, then handed over.
    struct Graph {
        // The live objects.
        std::unordered_map<std::string, std::shared_ptr<ModelObject>> objects;
        // The live objects of each entity in insertion order.
        std::array<std::map<int64_t, std::shared_ptr<ModelObject>>, 4> bySeq;
        // Every object ever attached, to let go of them when the store goes.
        std::vector<std::weak_ptr<ModelObject>> attached;
        int64_t nextSeq = 1;
    };
    // The graph of the objects that `read` hands to its sink, which may move their texts.
    Graph buildGraph(const std::function<void(const StoredObjectSink&)>& read);

    Graph graph_;
    std::unordered_map<std::string, std::shared_ptr<ModelObject>> dirty_;
    uint64_t changeCounter_ = 0;

    int changeDepth_ = 0;
    std::shared_ptr<UndoManager> groupManager_;
    ChangeSet changes_;
    std::vector<StoreNotification> notifications_;
    std::map<uint64_t, std::function<void(const ChangeSet&)>> changeObservers_;
    std::map<uint64_t, std::function<void(const StoreNotification&)>> notificationObservers_;
    uint64_t nextObserver_ = 1;

    std::shared_ptr<UndoManager> undoManager_;
    uint64_t undoObserver_ = 0;
    std::vector<std::weak_ptr<UndoManager>> touchedManagers_;
    std::string typingKey_;

    // Before the file, which takes its token.
    std::stop_source lockWaits_;
    std::shared_ptr<NotebookStoreFile> file_;
    // Last, so that it is destroyed first: the writer finishes its jobs (the final save)
    // while everything they use still exists.
    SerialExecutor writer_;
};

}  // namespace korvane
