#include "KorvaneKit/platform/cloud/SqliteStore.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <span>

#include "KorvaneKit/platform/FolderWatch.h"
#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/platform/ProcessFileLock.h"
#include "KorvaneKit/platform/cloud/FileIdentity.h"
#include "KorvaneKit/platform/cloud/LogCheckpointer.h"
#include "KorvaneKit/platform/cloud/LogOwner.h"
#include "KorvaneKit/storage/Connection.h"
#include "KorvaneKit/storage/DatabaseLog.h"

namespace korvane::cloud {
namespace {

constexpr const char* schemaSQL = R"SQL(
CREATE TABLE IF NOT EXISTS account(
    one INTEGER PRIMARY KEY CHECK (one = 1), identifier TEXT NOT NULL, keyCheck TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS changeCounter(
    one INTEGER PRIMARY KEY CHECK (one = 1), last INTEGER NOT NULL);
INSERT OR IGNORE INTO changeCounter(one, last) VALUES (1, 0);
CREATE TABLE IF NOT EXISTS zones(
    owner TEXT NOT NULL, name TEXT NOT NULL, present INTEGER NOT NULL,
    removedByUser INTEGER NOT NULL, lastChange INTEGER NOT NULL, PRIMARY KEY (owner, name));
CREATE TABLE IF NOT EXISTS zoneDeletions(
    change INTEGER PRIMARY KEY, owner TEXT NOT NULL, name TEXT NOT NULL,
    reason INTEGER NOT NULL, device TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS records(
    owner TEXT NOT NULL, zone TEXT NOT NULL, name TEXT NOT NULL, type TEXT NOT NULL,
    plain TEXT NOT NULL, sealed BLOB NOT NULL, created INTEGER NOT NULL,
    modified INTEGER NOT NULL, change INTEGER NOT NULL, device TEXT NOT NULL,
    deleted INTEGER NOT NULL, PRIMARY KEY (owner, zone, name));
CREATE INDEX IF NOT EXISTS recordsByChange ON records(owner, zone, change);
)SQL";

// The log's size in pages from which the writing connection copies it back itself.
constexpr int writerCheckpointPages = 16384;

// Dates are kept in milliseconds since 1970.
int64_t toMilliseconds(Date date) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
}
Date fromMilliseconds(int64_t value) {
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::milliseconds(value)));
}

CloudError errorFor(sqlite3* db, int result) {
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(result);
    switch (result & 0xff) {
        case SQLITE_FULL:
            return CloudError(code::quotaExceeded, "the store is full: " + message);
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return CloudError(code::zoneBusy, "the store is busy: " + message,
                              std::chrono::seconds(1));
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
            return CloudError(code::serviceUnavailable, "the store cannot be read: " + message);
        default:
            return CloudError(code::internalError, "store failure: " + message);
    }
}

// A store that cannot be opened for a reason that can pass (its permissions, the disk, another
// process's lock, a file or folder not there yet) is tried again later (6); any other reason
// (not a store) waits for a change of the set-up (24). The system's error number names the
// reason in the one line the engine logs.
CloudError openFailure(const std::filesystem::path& file, int result, const std::string& message,
                       int systemError) {
    std::string description = "cannot open the store " + file.string() + ": " + message;
    if (systemError != 0) {
        description +=
            " (errno " + std::to_string(systemError) + ": " + std::strerror(systemError) + ")";
    }
    switch (result & 0xff) {
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_READONLY:
        case SQLITE_IOERR:
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return CloudError(code::serviceUnavailable, description);
        default:
            return CloudError(code::badDatabase, description);
    }
}

class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        const int result = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
        if (result != SQLITE_OK) {
            throw errorFor(db, result);
        }
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const std::string& text) {
        check(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bindBlob(int index, const std::string& bytes) {
        check(sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(int index, int64_t value) {
        check(sqlite3_bind_int64(statement_, index, value));
        return *this;
    }
    // True while a row is available.
    bool step() {
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW) {
            return true;
        }
        if (result != SQLITE_DONE) {
            throw errorFor(db_, result);
        }
        return false;
    }
    // Back to the start with no values bound, for the next use of a kept statement.
    void reset() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
    std::string text(int column) const {
        const auto* bytes = sqlite3_column_blob(statement_, column);
        const int size = sqlite3_column_bytes(statement_, column);
        return bytes ? std::string(static_cast<const char*>(bytes), size) : std::string();
    }

  private:
    void check(int result) {
        if (result != SQLITE_OK) {
            throw errorFor(db_, result);
        }
    }
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

void execute(sqlite3* db, const char* sql) {
    char* message = nullptr;
    const int result = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    sqlite3_free(message);
    if (result != SQLITE_OK) {
        throw errorFor(db, result);
    }
}

struct StoredItem {
    StoredRecord record;
    bool deleted = false;
};

std::filesystem::path besideFile(const std::filesystem::path& file, const char* suffix) {
    return file.parent_path() / (file.filename().string() + suffix);
}

// Keeps SQLite from deleting the write-ahead log and its index by their names when the
// connection closes: once the file was removed or replaced, those names may belong to the
// store that took its place.
void keepLogFilesOnClose(sqlite3* db) {
    if (db != nullptr) {
        int persist = 1;
        sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    }
}

StoredItem readItem(const Statement& row) {
    // Columns: owner, zone, name, type, plain, sealed, created, modified, change, deleted.
    StoredItem item;
    item.record.recordID =
        RecordID{row.text(2), RecordZoneID{.zoneName = row.text(1), .ownerName = row.text(0)}};
    item.record.recordType = row.text(3);
    item.record.plainValues = row.text(4);
    item.record.sealedValues = row.text(5);
    item.record.creationDate = fromMilliseconds(row.integer(6));
    item.record.modificationDate = fromMilliseconds(row.integer(7));
    item.record.changeTag = std::to_string(row.integer(8));
    item.deleted = row.integer(9) != 0;
    return item;
}

}  // namespace

struct SqliteStore::Impl {
    std::filesystem::path file;
    std::filesystem::path marker;
    Options options;
    std::mutex mutex;
    sqlite3* db = nullptr;
    // The file the connection opened, and the log and its index that it uses, which SQLite
    // keeps under names beside it ("-wal", "-shm").
    FileIdentity opened;
    std::optional<FileIdentity> log;
    std::optional<FileIdentity> logIndex;
    // Set once the file at the path is no longer the one opened: the connection is closed, and
    // every request fails with 9.
    bool gone = false;
    // The statements every record of a batch runs, prepared once for the connection. Each is
    // reset before its transaction ends, so none keeps a read open past it.
    std::map<const char*, std::unique_ptr<Statement>> kept;

    // Copies the log back while this connection goes on writing; none when its own
    // connection could not be opened. Outlives `db`, whose log hook uses it.
    std::unique_ptr<LogCheckpointer> checkpointer;

    ~Impl() {
        const QuietSqliteLog quiet;
        if (db != nullptr && !gone && identityOf(file) != opened) {
            leavePath();
        }
        closeConnection();
    }

    void closeConnection() {
        kept.clear();
        if (gone) {
            keepLogFilesOnClose(db);
            if (checkpointer) {
                checkpointer->keepLogFilesOnClose();
            }
        }
        sqlite3_close_v2(db);
        db = nullptr;
        checkpointer.reset();
    }

    CloudError goneError() const {
        return CloudError(code::notAuthenticated, "the store " + file.string() +
                                                      " was removed or replaced (it was " +
                                                      opened.describe() + ")");
    }

    // Before each request, and after each commit: a request to a file that is no longer at
    // the path reaches no other machine, and a commit into it is lost. The store then stops:
    // every request fails with 9, and the engine opens the path again.
    void checkStillAtPath() {
        if (!gone && identityOf(file) != opened) {
            leavePath();
            closeConnection();
        }
        if (gone) {
            throw goneError();
        }
    }

    // Removes the log and its index of the file that went, while their names still hold them,
    // so that the store that takes the path does not read them as its own. Serialized with
    // the set-up of a store at the path (openingLock()); an opening that held the path past
    // the limit is left its files.
    void leavePath() {
        gone = true;
        const ProcessFileLock lock = openingLock();
        if (lock.outcome() == ProcessFileLock::Outcome::timedOut) {
            return;
        }
        for (const auto& [suffix, identity] :
             {std::pair{"-wal", log}, std::pair{"-shm", logIndex}}) {
            const auto path = besideFile(file, suffix);
            if (identity && identityOf(path) == identity) {
                ::unlink(path.c_str());
            }
        }
    }

    // Held while a store at the path is opened and set up, and while a connection whose file
    // went clears the path: one process's opening never sees the other's files half gone.
    // Shared by the nested uses of one thread (an opening that finds its file gone clears the
    // path itself); waited for no longer than the options say.
    ProcessFileLock openingLock() const {
        return ProcessFileLock(marker, std::chrono::steady_clock::now() + options.lockWaitLimit);
    }

    Statement& prepared(const char* sql) {
        auto& slot = kept[sql];
        if (!slot) {
            slot = std::make_unique<Statement>(db, sql);
        } else {
            slot->reset();
        }
        return *slot;
    }

    void resetKept() {
        for (auto& [sql, statement] : kept) {
            statement->reset();
        }
    }

    // Runs `body` in one immediate transaction; touches the marker after the commit unless
    // told not to (setting up the schema changes nothing a subscriber fetches).
    template <typename Body>
    auto write(Body body, bool signal = true) {
        const QuietSqliteLog quiet;
        std::lock_guard lock(mutex);
        checkStillAtPath();
        execute(db, "BEGIN IMMEDIATE");
        try {
            auto result = body();
            resetKept();
            execute(db, "COMMIT");
            checkStillAtPath();
            if (signal) {
                touchMarker();
            }
            return result;
        } catch (...) {
            resetKept();
            rollBackIfOpen();
            throw;
        }
    }

    // SQLite ends the transaction by itself after some failures (a full file, an I/O error);
    // a ROLLBACK then only adds "no transaction is active" to the log, once per record of a
    // batch that a full store refuses one by one.
    void rollBackIfOpen() const {
        if (db != nullptr && sqlite3_get_autocommit(db) == 0) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }

    template <typename Body>
    auto read(Body body) {
        const QuietSqliteLog quiet;
        std::lock_guard lock(mutex);
        checkStillAtPath();
        execute(db, "BEGIN");
        try {
            auto result = body();
            resetKept();
            execute(db, "COMMIT");
            return result;
        } catch (...) {
            resetKept();
            rollBackIfOpen();
            throw;
        }
    }

    void touchMarker() const { touchForWatchers(marker); }

    ChangeToken nextChange() {
        auto& statement = prepared("UPDATE changeCounter SET last = last + 1 RETURNING last");
        statement.step();
        const ChangeToken change = statement.integer(0);
        while (statement.step()) {
        }
        return change;
    }

    ChangeToken lastChange() {
        Statement statement(db, "SELECT last FROM changeCounter");
        return statement.step() ? statement.integer(0) : 0;
    }

    // The zone's state: none when it never existed, else (present, removed by the user).
    std::optional<std::pair<bool, bool>> zoneState(const RecordZoneID& zone) {
        auto& statement =
            prepared("SELECT present, removedByUser FROM zones WHERE owner=? AND name=?");
        statement.bind(1, zone.ownerName).bind(2, zone.zoneName);
        if (!statement.step()) {
            return std::nullopt;
        }
        return std::make_pair(statement.integer(0) != 0, statement.integer(1) != 0);
    }

    void touchZone(const RecordZoneID& zone, ChangeToken change) {
        auto& statement = prepared("UPDATE zones SET lastChange=? WHERE owner=? AND name=?");
        statement.bind(1, change).bind(2, zone.ownerName).bind(3, zone.zoneName).step();
    }

    void dropZone(const RecordZoneID& zone, ZoneDeletionReason reason, const std::string& device,
                  bool byUser) {
        const ChangeToken change = nextChange();
        Statement(db, "DELETE FROM records WHERE owner=? AND zone=?")
            .bind(1, zone.ownerName)
            .bind(2, zone.zoneName)
            .step();
        Statement(db,
                  "INSERT INTO zones(owner, name, present, removedByUser, lastChange) "
                  "VALUES (?, ?, 0, ?, ?) ON CONFLICT(owner, name) DO UPDATE SET present=0, "
                  "removedByUser=excluded.removedByUser, lastChange=excluded.lastChange")
            .bind(1, zone.ownerName)
            .bind(2, zone.zoneName)
            .bind(3, int64_t{byUser})
            .bind(4, change)
            .step();
        Statement(db,
                  "INSERT INTO zoneDeletions(change, owner, name, reason, device) "
                  "VALUES (?, ?, ?, ?, ?)")
            .bind(1, change)
            .bind(2, zone.ownerName)
            .bind(3, zone.zoneName)
            .bind(4, static_cast<int64_t>(reason))
            .bind(5, device)
            .step();
    }

    std::optional<StoredItem> findItem(const RecordID& id) {
        auto& statement = prepared(
            "SELECT owner, zone, name, type, plain, sealed, created, modified, "
            "change, deleted FROM records WHERE owner=? AND zone=? AND name=?");
        statement.bind(1, id.zoneID.ownerName).bind(2, id.zoneID.zoneName).bind(3, id.recordName);
        if (!statement.step()) {
            return std::nullopt;
        }
        return readItem(statement);
    }

    // What the saves of one transaction share: each zone's state is read once, and each
    // zone's last change is written once, when the batch ends. So is the change counter: the
    // transaction holds the write lock, so nobody else can number a change meanwhile.
    struct SaveBatch {
        std::map<RecordZoneID, std::optional<std::pair<bool, bool>>> zones;
        std::map<RecordZoneID, ChangeToken> lastChanges;
        std::optional<ChangeToken> lastNumbered;
    };

    ChangeToken nextChange(SaveBatch& batch) {
        if (!batch.lastNumbered) {
            batch.lastNumbered = lastChange();
        }
        return ++*batch.lastNumbered;
    }

    std::vector<SaveResult> saveAll(std::span<const RecordSave> saves, const std::string& device) {
        SaveBatch batch;
        std::vector<SaveResult> results;
        results.reserve(saves.size());
        for (const auto& save : saves) {
            results.push_back(saveOne(save, device, batch));
        }
        if (batch.lastNumbered) {
            prepared("UPDATE changeCounter SET last = ?").bind(1, *batch.lastNumbered).step();
        }
        for (const auto& [zone, change] : batch.lastChanges) {
            touchZone(zone, change);
        }
        return results;
    }

    SaveResult saveOne(const RecordSave& save, const std::string& device, SaveBatch& batch) {
        const auto& zoneID = save.recordID.zoneID;
        auto known = batch.zones.find(zoneID);
        if (known == batch.zones.end()) {
            known = batch.zones.emplace(zoneID, zoneState(zoneID)).first;
        }
        const auto& zone = known->second;
        if (!zone || !zone->first) {
            if (zone && zone->second) {
                return CloudError(code::userDeletedZone, "the user deleted the zone");
            }
            return CloudError(code::zoneNotFound, "zone not found");
        }
        const auto existing = findItem(save.recordID);
        const bool exists = existing && !existing->deleted;
        if (existing && !exists && save.changeTag) {
            return CloudError(code::unknownItem, "the record was deleted on the server");
        }
        if (exists && save.changeTag != existing->record.changeTag) {
            return CloudError(code::serverRecordChanged, "the record was changed on the server");
        }
        const Date now = options.clock->now();
        const ChangeToken change = nextChange(batch);
        const Date created = exists ? existing->record.creationDate : now;
        prepared(
            "INSERT OR REPLACE INTO records(owner, zone, name, type, plain, sealed, "
            "created, modified, change, device, deleted) VALUES (?,?,?,?,?,?,?,?,?,?,0)")
            .bind(1, save.recordID.zoneID.ownerName)
            .bind(2, save.recordID.zoneID.zoneName)
            .bind(3, save.recordID.recordName)
            .bind(4, save.recordType)
            .bind(5, save.plainValues)
            .bindBlob(6, save.sealedValues)
            .bind(7, toMilliseconds(created))
            .bind(8, toMilliseconds(now))
            .bind(9, change)
            .bind(10, device)
            .step();
        batch.lastChanges[zoneID] = change;
        return StoredRecord{
            .recordType = save.recordType,
            .recordID = save.recordID,
            .plainValues = save.plainValues,
            .sealedValues = save.sealedValues,
            .creationDate = fromMilliseconds(toMilliseconds(created)),
            .modificationDate = fromMilliseconds(toMilliseconds(now)),
            .changeTag = std::to_string(change),
        };
    }

    std::optional<CloudError> deleteOne(const RecordID& id, const std::string& device,
                                        const std::string& sealed) {
        const auto zone = zoneState(id.zoneID);
        if (!zone || !zone->first) {
            return CloudError(code::zoneNotFound, "zone not found");
        }
        const auto existing = findItem(id);
        if (!existing || existing->deleted) {
            return CloudError(code::unknownItem, "record not found");
        }
        const ChangeToken change = nextChange();
        prepared(
            "UPDATE records SET plain='', sealed=?, change=?, device=?, deleted=1 "
            "WHERE owner=? AND zone=? AND name=?")
            .bindBlob(1, sealed)
            .bind(2, change)
            .bind(3, device)
            .bind(4, id.zoneID.ownerName)
            .bind(5, id.zoneID.zoneName)
            .bind(6, id.recordName)
            .step();
        touchZone(id.zoneID, change);
        return std::nullopt;
    }
};

bool SqliteStore::isLocalFileSystem(const std::filesystem::path& folder) {
    struct statfs info {};
    if (::statfs(folder.c_str(), &info) != 0) {
        return true;  // the open that follows reports the real problem
    }
    constexpr long nfs = 0x6969, smb = 0x517B, cifs = 0xFF534D42, smb2 = 0xFE534D42,
                   fuse = 0x65735546;
    const long type = static_cast<long>(info.f_type);
    return type != nfs && type != smb && type != cifs && type != smb2 && type != fuse;
}

SqliteStore::SqliteStore(const std::filesystem::path& file) : SqliteStore(file, Options{}) {}

SqliteStore::SqliteStore(const std::filesystem::path& file, Options options)
    : impl_(std::make_unique<Impl>()) {
    // Its failures are thrown as CloudErrors, which the engine logs once.
    const QuietSqliteLog quiet;
    if (!file.is_absolute()) {
        throw CloudError(code::invalidArguments,
                         "the store's path must be absolute: " + file.string());
    }
    if (!isLocalFileSystem(file.parent_path())) {
        throw CloudError(code::invalidArguments,
                         "the store must lie on a local file system (not NFS, SMB or FUSE), "
                         "since SQLite's locks do not hold there: " +
                             file.string());
    }
    // Whoever owns the file, or the folder where SQLite keeps the file's log and index and may
    // find ones planted there, can read every record and write changes that delete history on
    // every machine that fetches them. What is not there yet is left to the open below.
    const auto refuseForeign = [](const std::filesystem::path& path, const struct stat& info,
                                  const std::string& what) {
        if (info.st_uid != ::geteuid()) {
            throw CloudError(code::invalidArguments,
                             what + path.string() + " belongs to another user and is not used");
        }
    };
    // A path where no store file can be made, or opened, as long as what is there stays is no
    // store that is out of reach for a while: sync stops, saying why, until the set-up changes.
    const auto refuseNeverAStore = [&file](const std::string& reason) {
        throw CloudError(code::invalidArguments,
                         "the store " + file.string() + " " + reason +
                             ": name a file in a folder of your own in cloud.json");
    };
    struct stat info {};
    if (::stat(file.parent_path().c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
            refuseNeverAStore("lies in something that is not a folder");
        }
        refuseForeign(file.parent_path(), info, "the folder of the store ");
    }
    if (::lstat(file.c_str(), &info) == 0) {
        refuseForeign(file, info, "the store ");
        if (S_ISDIR(info.st_mode)) {
            refuseNeverAStore("is a folder");
        }
        if (S_ISLNK(info.st_mode)) {
            refuseNeverAStore("is a symbolic link, which the store does not follow");
        }
        if (!S_ISREG(info.st_mode)) {
            refuseNeverAStore("is not a regular file");
        }
    }
    impl_->file = file;
    impl_->marker = file.parent_path() / (file.filename().string() + ".changed");
    impl_->options = options;
    const ProcessFileLock openingLock = impl_->openingLock();
    if (openingLock.outcome() == ProcessFileLock::Outcome::timedOut) {
        throw CloudError(code::serviceUnavailable,
                         "cannot open the store " + file.string() +
                             ": another connection went on opening it, or clearing its path, "
                             "for longer than " +
                             std::to_string(options.lockWaitLimit.count()) + " ms");
    }
    const auto replacedMeanwhile = [&] {
        // Opened again at the next try, which opens what is there then.
        impl_->gone = true;
        return CloudError(code::serviceUnavailable,
                          "cannot open the store " + file.string() + ": it was replaced meanwhile");
    };
    try {
        // A log and index left beside a file that is gone belong to no store: the new one
        // would read them as its own.
        if (!identityOf(file)) {
            ::unlink(besideFile(file, "-wal").c_str());
            ::unlink(besideFile(file, "-shm").c_str());
        } else {
            // Nor is a log left by a crash of the file that a copy replaced.
            setAsideLogOfAnotherFile(file);
        }
        // Created private before SQLite opens it; an existing file keeps its mode and is
        // left closed, since other connections of this process may hold its locks.
        paths::createPrivateFileIfMissing(file);
    } catch (const std::system_error& error) {
        // Transient: the folder may live on a disk that is not mounted yet.
        throw CloudError(code::serviceUnavailable, "cannot open the store " + file.string() + ": " +
                                                       std::strerror(error.code().value()));
    }
    const auto opened = identityOf(file);
    if (!opened) {
        throw CloudError(code::serviceUnavailable,
                         "cannot open the store " + file.string() + ": " + std::strerror(errno));
    }
    impl_->opened = *opened;
    // This may be the process's first use of SQLite, which takes its log hook only before.
    installSqliteLogHook();
    // Every use of the connection holds impl_->mutex, so SQLite's own lock around each call
    // (a few per column of every record) would only be paid twice.
    const int result = sqlite3_open_v2(
        file.c_str(), &impl_->db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX, nullptr);
    if (result != SQLITE_OK) {
        throw openFailure(file, result, sqlite3_errstr(result),
                          impl_->db ? sqlite3_system_errno(impl_->db) : 0);
    }
    sqlite3_busy_timeout(impl_->db, 10'000);
    try {
        execute(impl_->db, "PRAGMA journal_mode=WAL");
        execute(impl_->db, "PRAGMA synchronous=NORMAL");
        // Records are stored under keyed names, which fall anywhere in the name index: every
        // record of a batch dirties a page of its own. With SQLite's 2 MB cache a batch of
        // 400 spilled to the log before its commit, and with its 1,000-page log every other
        // batch waited for a checkpoint and its two flushes; a first upload of a million
        // records took three times as long as under names in upload order. The log is
        // copied back on a thread of its own (below), or by this connection once it is large.
        execute(impl_->db, "PRAGMA cache_size=-16384");
        execute(impl_->db,
                ("PRAGMA wal_autocheckpoint=" + std::to_string(writerCheckpointPages)).c_str());
        execute(impl_->db, "PRAGMA journal_size_limit=67108864");
        if (options.maxPageCount) {
            execute(impl_->db,
                    ("PRAGMA max_page_count=" + std::to_string(*options.maxPageCount)).c_str());
        }
        impl_->write(
            [&] {
                execute(impl_->db, schemaSQL);
                return 0;
            },
            false);
    } catch (const CloudError& error) {
        // Found gone by the set-up, which closed the connection and cleared the path.
        if (impl_->gone) {
            throw replacedMeanwhile();
        }
        throw openFailure(file, sqlite3_extended_errcode(impl_->db), error.what(),
                          sqlite3_system_errno(impl_->db));
    }
    // The set-up ran in the log, so both files are there now.
    impl_->log = identityOf(besideFile(file, "-wal"));
    impl_->logIndex = identityOf(besideFile(file, "-shm"));
    if (identityOf(file) != impl_->opened) {
        throw replacedMeanwhile();
    }
    if (impl_->log) {
        noteLogOwner(file, impl_->opened, *impl_->log);
    }
    try {
        impl_->checkpointer = std::make_unique<LogCheckpointer>(
            file, options.backgroundCheckpointPages, writerCheckpointPages);
        impl_->checkpointer->install(impl_->db);
    } catch (const std::exception&) {
        impl_->checkpointer.reset();  // this connection's own checkpoints then
    }
}

SqliteStore::~SqliteStore() = default;

std::optional<CloudAccount> SqliteStore::account() {
    return impl_->read([&]() -> std::optional<CloudAccount> {
        Statement statement(impl_->db, "SELECT identifier, keyCheck FROM account");
        if (!statement.step()) {
            return std::nullopt;
        }
        return CloudAccount{statement.text(0), statement.text(1)};
    });
}

CloudAccount SqliteStore::createAccount(const CloudAccount& account) {
    return impl_->write([&] {
        Statement(impl_->db,
                  "INSERT OR IGNORE INTO account(one, identifier, keyCheck) "
                  "VALUES (1, ?, ?)")
            .bind(1, account.identifier)
            .bind(2, account.keyCheck)
            .step();
        Statement statement(impl_->db, "SELECT identifier, keyCheck FROM account");
        statement.step();
        return CloudAccount{statement.text(0), statement.text(1)};
    });
}

void SqliteStore::saveZone(const RecordZoneID& zone, const std::string&) {
    impl_->write([&] {
        const ChangeToken change = impl_->nextChange();
        Statement(impl_->db,
                  "INSERT INTO zones(owner, name, present, removedByUser, lastChange) "
                  "VALUES (?, ?, 1, 0, ?) ON CONFLICT(owner, name) DO UPDATE SET present=1, "
                  "removedByUser=0, lastChange=excluded.lastChange")
            .bind(1, zone.ownerName)
            .bind(2, zone.zoneName)
            .bind(3, change)
            .step();
        return 0;
    });
}

void SqliteStore::deleteZone(const RecordZoneID& zone, const std::string& device) {
    impl_->write([&] {
        const auto state = impl_->zoneState(zone);
        if (!state || !state->first) {
            throw CloudError(code::zoneNotFound, "zone not found");
        }
        impl_->dropZone(zone, ZoneDeletionReason::deleted, device, false);
        return 0;
    });
}

void SqliteStore::removeZone(const RecordZoneID& zone, ZoneDeletionReason reason) {
    impl_->write([&] {
        impl_->dropZone(zone, reason, "", true);
        return 0;
    });
}

std::vector<SaveResult> SqliteStore::saveRecords(const std::vector<RecordSave>& saves,
                                                 const std::string& device) {
    // One transaction for the whole batch: one commit and one signal for all its records.
    const auto saveAll = [&](std::span<const RecordSave> batch) {
        return impl_->write([&] { return impl_->saveAll(batch, device); });
    };
    try {
        return saveAll(saves);
    } catch (const CloudError& error) {
        if (error.code() != code::quotaExceeded) {
            throw;
        }
    }
    // A full file rolled the batch back: record by record, the ones that fit are kept.
    std::vector<SaveResult> results;
    for (const auto& save : saves) {
        try {
            results.push_back(saveAll(std::span(&save, 1))[0]);
        } catch (const CloudError& error) {
            if (error.code() != code::quotaExceeded) {
                throw;
            }
            results.emplace_back(error);
        }
    }
    return results;
}

std::vector<std::optional<CloudError>> SqliteStore::deleteRecords(
    const std::vector<RecordID>& ids, const std::string& device,
    const std::vector<std::string>& sealedValues) {
    return impl_->write([&] {
        std::vector<std::optional<CloudError>> results;
        for (size_t i = 0; i < ids.size(); ++i) {
            results.push_back(impl_->deleteOne(
                ids[i], device, i < sealedValues.size() ? sealedValues[i] : std::string()));
        }
        return results;
    });
}

DatabaseChanges SqliteStore::fetchDatabaseChanges(ChangeToken since, const std::string& device) {
    return impl_->read([&] {
        DatabaseChanges changes;
        Statement deletions(impl_->db,
                            "SELECT owner, name, reason FROM zoneDeletions "
                            "WHERE change > ? AND device <> ? ORDER BY change");
        deletions.bind(1, since).bind(2, device);
        while (deletions.step()) {
            changes.deletions.push_back(
                {RecordZoneID{.zoneName = deletions.text(1), .ownerName = deletions.text(0)},
                 static_cast<ZoneDeletionReason>(deletions.integer(2))});
        }
        Statement zones(impl_->db,
                        "SELECT owner, name FROM zones WHERE present=1 AND lastChange > ? "
                        "ORDER BY owner, name");
        zones.bind(1, since);
        while (zones.step()) {
            changes.modifications.push_back(
                RecordZoneID{.zoneName = zones.text(1), .ownerName = zones.text(0)});
        }
        changes.token = impl_->lastChange();
        return changes;
    });
}

ZoneChangesPage SqliteStore::fetchZoneChanges(const RecordZoneID& zone, ChangeToken since,
                                              size_t limit, const std::string& device) {
    return impl_->read([&] {
        const auto state = impl_->zoneState(zone);
        if (!state || !state->first) {
            throw CloudError(code::zoneNotFound, "zone not found");
        }
        Statement statement(impl_->db,
                            "SELECT owner, zone, name, type, plain, sealed, created, modified, "
                            "change, deleted FROM records WHERE owner=? AND zone=? AND change > ? "
                            "AND device <> ? ORDER BY change LIMIT ?");
        statement.bind(1, zone.ownerName)
            .bind(2, zone.zoneName)
            .bind(3, since)
            .bind(4, device)
            .bind(5, static_cast<int64_t>(limit) + 1);
        ZoneChangesPage page;
        ChangeToken lastDelivered = since;
        size_t count = 0;
        while (statement.step()) {
            if (count == limit) {
                page.moreComing = true;
                break;
            }
            ++count;
            auto item = readItem(statement);
            lastDelivered = statement.integer(8);
            if (item.deleted) {
                page.deletions.push_back({item.record.recordID, item.record.recordType,
                                          std::move(item.record.sealedValues)});
            } else {
                page.modifications.push_back(std::move(item.record));
            }
        }
        page.token = page.moreComing ? lastDelivered : impl_->lastChange();
        return page;
    });
}

std::shared_ptr<void> SqliteStore::subscribe(std::function<void()> signal) {
    const std::string markerName = impl_->marker.filename().string();
    const std::string fileName = impl_->file.filename().string();
    try {
        return std::make_shared<FolderWatch>(
            std::vector<FolderWatch::Folder>{
                {impl_->file.parent_path(),
                 // The file's own name changes when it is removed or replaced: the fetch this
                 // signal starts finds the store gone.
                 [markerName, fileName](std::string_view name) {
                     return name == markerName || name == fileName;
                 }}},
            [signal = std::move(signal)](const std::string&) { signal(); });
    } catch (const FolderWatchError& error) {
        throw CloudError(code::internalError, error.what());
    }
}

}  // namespace korvane::cloud
