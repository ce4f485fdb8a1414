#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "KorvaneKit/notebooks/StoredObject.h"
#include "KorvaneKit/platform/Env.h"
#include "KorvaneKit/platform/FileDescriptor.h"
#include "KorvaneKit/storage/Database.h"

namespace korvane {

// The SQLite side of a notebook store: the advisory lock beside the file, the schema, loading
// everything and writing one save. Used only on the store's writer thread, through its own
// Database connection.
//
// A file that cannot be used (unreadable, damaged, of a newer schema, or locked by another
// process) is reported by open() and never written: not migrated, not moved, not replaced.
// A missing file is created, with mode 0600, by the first save that has something to write.
class NotebookStoreFile {
  public:
    // The schema this build reads and writes.
    static constexpr int64_t schemaVersion = 2;

    // Once `stopWaiting` is requested, a save that meets another program's lock on the file
    // fails busy at once instead of waiting for it.
    explicit NotebookStoreFile(std::filesystem::path path, Env& env = Env::defaultEnv(),
                               std::stop_token stopWaiting = {});
    ~NotebookStoreFile();
    NotebookStoreFile(const NotebookStoreFile&) = delete;
    NotebookStoreFile& operator=(const NotebookStoreFile&) = delete;

    // Takes the lock (kept until destruction) and reads every object. Throws
    // NotebookStoreError (unavailable) whose text names the file and the reason.
    StoreContents open();
    // The same, handing each object to `sink` as it is read; returns the store's identifier.
    std::string open(const StoredObjectSink& sink);

    // Writes `snapshot` in one immediate transaction: upserts and deletions by id, each also
    // listed in the cloud mirror's change table. Throws DatabaseError or NotebookStoreError
    // (saveFailed; unavailable when the file opened before is no longer usable, see
    // unusableMessage()); nothing is written then.
    void save(const StoreSnapshot& snapshot);

    // Reads every object again (after another process wrote the file): the same as open()
    // without taking the lock again. A file that does not exist yet gives no objects. Throws
    // NotebookStoreError (unavailable).
    StoreContents reread();

    // The connection of the agent's cloud mirror, which writes beside the application: opens
    // the file (creating and migrating it as needed) without taking the lock, and keeps it
    // open. Throws NotebookStoreError or DatabaseError.
    Database& openUnlocked();

    // Inserts or updates one object, or deletes one, inside the caller's transaction; the
    // change table is left to the caller.
    static void writeObject(Database& database, const StoredObject& object);
    static void deleteObject(Database& database, EntityKind kind, const std::string& id);

    // After a failed save: the message of open() when the file can no longer be used
    // (damaged, of a newer schema, another program's, or not readable and writable), which no
    // later save can mend; nothing when the failure may pass (no file yet, a busy database).
    std::optional<std::string> unusableMessage() const;

    const std::filesystem::path& path() const { return path_; }
    // The lock file beside the store.
    static std::filesystem::path lockPath(const std::filesystem::path& storePath);

  private:
    void lock();
    // The schema version of the existing file, looked at read-only; throws unavailable when
    // the file is damaged, of a newer schema or another program's database. With `keepOpen`,
    // the read-only connection that looked goes there, for the caller to keep until the file
    // is open for writing: after a crash the first connection recovers the write-ahead log,
    // a read-only one cannot copy it back as it closes, and the next connection, finding no
    // other, would recover (and log) it again.
    int64_t usableVersion(std::shared_ptr<void>* keepOpen = nullptr) const;
    // Throws unavailable when the existing file cannot be both read and written.
    void requireReadableAndWritable() const;
    void openDatabase(int64_t version);
    void create();
    void migrate(int64_t from);
    // Reads every object into `sink`; returns the store's identifier.
    std::string load(const StoredObjectSink& sink);
    // Throws NotebookStoreError (unavailable): the file, `reason` and what to do, `remedy`.
    [[noreturn]] void unavailable(const std::string& reason, const std::string& remedy) const;
    static std::string whenDamaged();
    static std::string whenInaccessible();

    std::filesystem::path path_;
    Env& env_;
    std::stop_token stopWaiting_;
    FileDescriptor lock_;
    std::unique_ptr<Database> database_;
    std::string storeIdentifier_;
};

}  // namespace korvane
