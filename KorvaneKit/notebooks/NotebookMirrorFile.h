#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KorvaneKit/notebooks/NotebookStoreFile.h"
#include "KorvaneKit/notebooks/StoredObject.h"
#include "KorvaneKit/platform/Env.h"

namespace korvane {

// A saved change of the notebook store that the cloud has not confirmed yet.
struct MirrorChange {
    EntityKind kind = EntityKind::notebook;
    std::string id;
    bool deleted = false;
    // When it was saved, seconds since 1970.
    double modified = 0;
    // Grows with every change; a confirmation names the one it confirms.
    int64_t seq = 0;
};

// An object as another machine last saved it.
struct FetchedObject {
    StoredObject object;
    double modified = 0;
    std::string changeTag;
};

// An object another machine deleted.
struct FetchedDeletion {
    EntityKind kind = EntityKind::notebook;
    std::string id;
    // When it was deleted, seconds since 1970; none from earlier versions, which did not say.
    std::optional<double> modified = std::nullopt;
};

// What one fetched batch brings.
struct FetchedBatch {
    std::vector<FetchedObject> saves;
    std::vector<FetchedDeletion> deletions;
};

// What applying a batch did.
struct AppliedBatch {
    // Whether the store's objects changed.
    bool changed = false;
    // Objects whose local, later change was kept over the fetched one: still to upload,
    // as a new record when the fetched change was a deletion.
    std::vector<std::string> keptLocal;
};

// The notebook store as the agent's cloud mirror sees it: the change table to upload from,
// the objects it names, the cloud's change tags, the mirror engine's saved state, and the
// writing of fetched changes. It writes beside the application (which has the store's lock),
// through SQLite's own locking; the application rereads the file when told to. Not
// thread-safe: one user at a time.
class NotebookMirrorFile {
  public:
    explicit NotebookMirrorFile(std::filesystem::path path, Env& env = Env::defaultEnv());

    // Every change waiting for upload, oldest first; with `after`, only those saved after the
    // change of that seq (a change saved again gets a new seq, and seqs are never reused).
    // Opens (and creates or migrates) the file on first use; throws NotebookStoreError or
    // DatabaseError.
    std::vector<MirrorChange> pendingChanges(int64_t after = 0);
    // The stored object, or none when the store no longer holds it.
    std::optional<StoredObject> object(EntityKind kind, const std::string& id);

    // The cloud's change tag of the object's record, when the cloud has one.
    std::optional<std::string> changeTag(const std::string& id);
    void forgetChangeTag(const std::string& id);
    // When the version of `id` that the cloud holds was modified, when that is known.
    std::optional<double> recordModified(const std::string& id);
    // The waiting change of `id`, if any.
    std::optional<MirrorChange> pendingChange(const std::string& id);

    // The cloud holds the change `seq` of `id` now (saved with `changeTag`, or deleted when
    // none), a version modified at `modified`: it leaves the change table, unless a later
    // change replaced it meanwhile.
    struct Confirmation {
        std::string id;
        int64_t seq = 0;
        std::optional<std::string> changeTag;
        double modified = 0;
    };
    // The confirmations of one sent batch, in one transaction.
    void confirm(const std::vector<Confirmation>& confirmations);
    void confirm(const std::string& id, int64_t seq, const std::optional<std::string>& changeTag,
                 double modified = 0) {
        confirm({{id, seq, changeTag, modified}});
    }

    // Writes a fetched batch in one transaction. A fetched save replaces the local object
    // unless the object has a change not yet uploaded that is later (`fetchedWins`). A
    // fetched deletion removes the object and its waiting change, unless the object here was
    // modified after the deletion (its waiting change, or the version the cloud held when
    // the deletion was made without it): the later change wins, and the object goes up
    // again. A row or placeholder whose notebook is not here yet keeps its notebook's id and
    // waits for it.
    AppliedBatch apply(const FetchedBatch& batch);

    // Lists every object for upload again, as new records (the cloud lost them all), each
    // with the date of the version the cloud last held (a change still waiting keeps its
    // own); 0, which any version another machine sends back beats, when that is not known.
    void requeueAll();

    // The saved state of the engine of `zone`, and its replacement.
    std::optional<std::string> zoneState(const std::string& zone);
    void saveZoneState(const std::string& zone, const std::string& state);
    void forgetZoneState(const std::string& zone);

    // The rule both machines apply to two versions of one object: the later modification
    // wins; at the same moment the version whose values sort last wins, so that each machine
    // keeps the same one.
    static bool fetchedWins(double localModified, const std::string& localValues,
                            double fetchedModified, const std::string& fetchedValues);
    // The values of an object in one comparable text (a deleted object's is empty).
    static std::string valuesKey(const StoredObject& object);

  private:
    Database& database();

    NotebookStoreFile file_;
};

}  // namespace korvane
