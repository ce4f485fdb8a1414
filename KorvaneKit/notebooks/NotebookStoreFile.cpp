#include "KorvaneKit/notebooks/NotebookStoreFile.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <numeric>

#include "KorvaneKit/notebooks/NotebookStoreError.h"
#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/platform/ProcessNotification.h"
#include "KorvaneKit/storage/Connection.h"
#include "KorvaneKit/storage/Transactions.h"
#include "KorvaneKit/support/Date.h"
#include "KorvaneKit/support/Localized.h"
#include "KorvaneKit/support/Uuid.h"

namespace korvane {
namespace {

struct CloseConnection {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

// What a read-only look at an existing file found, before anything opens it for writing, and
// the connection that looked.
struct Probe {
    int64_t version = 0;
    int64_t tables = 0;
    std::unique_ptr<sqlite3, CloseConnection> connection;
};

// Opens the file read-only, so that a file this build must not touch is never written (a
// read-write open would switch its journal mode).
Probe probe(const std::filesystem::path& path, std::string& error) {
    // This may be the process's first use of SQLite, which takes its log hook only before.
    installSqliteLogHook();
    sqlite3* db = nullptr;
    Probe found;
    int result = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    found.connection.reset(db);
    if (result == SQLITE_OK) {
        // Another process's connection locks the file for a moment while it recovers the
        // write-ahead log or, as the last one to close, checkpoints and removes it: waited
        // for like every other connection's wait, rather than taken for damage.
        result = sqlite3_busy_timeout(db, static_cast<int>(BusyPolicy{}.busyTimeout.count()));
    }
    const auto read = [&](const char* sql, int64_t& into) {
        sqlite3_stmt* statement = nullptr;
        result = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        if (result == SQLITE_OK) {
            result = sqlite3_step(statement);
            if (result == SQLITE_ROW) {
                into = sqlite3_column_int64(statement, 0);
                result = SQLITE_OK;
            }
        }
        sqlite3_finalize(statement);
    };
    if (result == SQLITE_OK) {
        read("PRAGMA user_version", found.version);
    }
    if (result == SQLITE_OK) {
        read("SELECT count(*) FROM sqlite_schema", found.tables);
    }
    if (result != SQLITE_OK) {
        error = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result);
        found.connection.reset();
    }
    return found;
}

const char* const schemaSteps[] = {
    // Version 1.
    "CREATE TABLE Metadata (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);"
    "CREATE TABLE Folder (id TEXT PRIMARY KEY NOT NULL, seq INTEGER NOT NULL DEFAULT 0, "
    "name TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE Notebook (id TEXT PRIMARY KEY NOT NULL, seq INTEGER NOT NULL DEFAULT 0, "
    "name TEXT NOT NULL DEFAULT '', trashed INTEGER NOT NULL DEFAULT 0, folder TEXT);"
    "CREATE TABLE NotebookRow (id TEXT PRIMARY KEY NOT NULL, seq INTEGER NOT NULL DEFAULT 0, "
    "itemOrder INTEGER NOT NULL DEFAULT 0, text TEXT NOT NULL DEFAULT '', "
    "type INTEGER NOT NULL DEFAULT 0, trashed INTEGER NOT NULL DEFAULT 0, notebook TEXT);"
    "CREATE TABLE Placeholder (id TEXT PRIMARY KEY NOT NULL, seq INTEGER NOT NULL DEFAULT 0, "
    "name TEXT NOT NULL DEFAULT '', value TEXT NOT NULL DEFAULT '', "
    "created REAL NOT NULL DEFAULT 0, trashed INTEGER NOT NULL DEFAULT 0, notebook TEXT);",
    // Version 2: the cloud mirror. CloudChange lists every saved change that the agent has
    // not yet seen confirmed by the cloud, one row per object (a later change replaces the
    // row, and with it its seq, so that a confirmation of the older one leaves it listed).
    // CloudRecord keeps the cloud's change tag of each record; CloudZone the saved state of
    // the mirror's engine. Objects saved before the mirror existed all wait for upload.
    "CREATE TABLE CloudChange (seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, "
    "entity TEXT NOT NULL, deleted INTEGER NOT NULL DEFAULT 0, modified REAL NOT NULL);"
    "CREATE TABLE CloudRecord (id TEXT PRIMARY KEY NOT NULL, changeTag TEXT NOT NULL);"
    "CREATE TABLE CloudZone (zone TEXT PRIMARY KEY NOT NULL, state TEXT NOT NULL);"
    "INSERT INTO CloudChange (id, entity, modified) SELECT id, 'Folder', "
    "(julianday('now') - 2440587.5) * 86400.0 FROM Folder ORDER BY seq;"
    "INSERT INTO CloudChange (id, entity, modified) SELECT id, 'Notebook', "
    "(julianday('now') - 2440587.5) * 86400.0 FROM Notebook ORDER BY seq;"
    "INSERT INTO CloudChange (id, entity, modified) SELECT id, 'NotebookRow', "
    "(julianday('now') - 2440587.5) * 86400.0 FROM NotebookRow ORDER BY seq;"
    "INSERT INTO CloudChange (id, entity, modified) SELECT id, 'Placeholder', "
    "(julianday('now') - 2440587.5) * 86400.0 FROM Placeholder ORDER BY seq;",
};

// The date of the version each record holds in the cloud, beside its change tag. Added in
// place rather than as a schema step of its own, so that builds that know schema 2 without it
// still open the file; they leave it empty, which reads as a date not known.
void addRecordDates(Database& database) {
    const auto hasDates = [&database] {
        for (const auto& column : database.execute("PRAGMA table_info(CloudRecord)").rows) {
            if (column.size() > 1 && column[1].text() == "modified") {
                return true;
            }
        }
        return false;
    };
    if (hasDates()) {
        return;
    }
    WriteTransaction transaction(database);
    // The agent and the application may both get here first.
    if (!hasDates()) {
        database.execute("ALTER TABLE CloudRecord ADD COLUMN modified REAL");
    }
    transaction.commit();
}

// Runs every statement of `script` (the connection runs only the first of a text).
void runScript(Database& database, const std::string& script) {
    size_t start = 0;
    while (start < script.size()) {
        const size_t end = script.find(';', start);
        const std::string statement =
            script.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
        database.execute(statement);
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
}

DatabaseValue parentValue(const StoredObject& object) {
    return DatabaseValue::fromString(object.parent);
}

}  // namespace

NotebookStoreFile::NotebookStoreFile(std::filesystem::path path, Env& env,
                                     std::stop_token stopWaiting)
    : path_(std::move(path)), env_(env), stopWaiting_(std::move(stopWaiting)) {}

NotebookStoreFile::~NotebookStoreFile() {
    if (database_) {
        database_->closeDatabase();
    }
}

std::filesystem::path NotebookStoreFile::lockPath(const std::filesystem::path& storePath) {
    return storePath.string() + ".lock";
}

void NotebookStoreFile::unavailable(const std::string& reason, const std::string& remedy) const {
    // A user-visible message: it names the store file, why it cannot be used and what the
    // user can do about it (a restart alone changes nothing).
    throw NotebookStoreError(
        NotebookStoreError::Case::unavailable,
        localized("Notebooks are unavailable: the notebook store ",
                  "Start of the message shown when the notebook file cannot be used") +
            "\"" + path_.string() + "\" " + reason + ". " + remedy);
}

std::string NotebookStoreFile::whenDamaged() {
    return localized(
        "Move the file away or put back a copy from a backup, then start Korvane "
        "again; without the file, Korvane starts with no notebooks.",
        "What to do when the notebook store is damaged");
}

std::string NotebookStoreFile::whenInaccessible() {
    return localized(
        "Give your account read and write access to the file, then start Korvane "
        "again.",
        "What to do when the notebook store cannot be read or written");
}

void NotebookStoreFile::lock() {
    const int descriptor = ::open(lockPath(path_).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        unavailable(localized("cannot be locked", "Reason the notebook store is unavailable") +
                        std::string(" (") + std::strerror(errno) + ")",
                    whenInaccessible());
    }
    lock_.reset(descriptor);
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        lock_.reset();
        if (error == EWOULDBLOCK) {
            unavailable(localized("is in use by another Korvane process",
                                  "Reason the notebook store is unavailable"),
                        localized("Quit the other Korvane, then start Korvane again.",
                                  "What to do when another Korvane holds the notebook store"));
        }
        unavailable(localized("cannot be locked", "Reason the notebook store is unavailable") +
                        std::string(" (") + std::strerror(error) + ")",
                    whenInaccessible());
    }
}

int64_t NotebookStoreFile::usableVersion(std::shared_ptr<void>* keepOpen) const {
    std::string error;
    Probe found = probe(path_, error);
    if (!error.empty()) {
        unavailable(localized("is damaged", "Reason the notebook store is unavailable") +
                        std::string(" (") + error + ")",
                    whenDamaged());
    }
    if (found.version > schemaVersion) {
        unavailable(localized("was written by a newer version of Korvane",
                              "Reason the notebook store is unavailable") +
                        std::string(" (schema ") + std::to_string(found.version) + ")",
                    localized("Open your notebooks with that version, or move the file away "
                              "to start with no notebooks.",
                              "What to do when a newer Korvane wrote the notebook store"));
    }
    if (found.version < 1 && found.tables > 0) {
        unavailable(
            localized("is not a notebook store", "Reason the notebook store is unavailable"),
            localized("Move the file away, then start Korvane again.",
                      "What to do when the notebook store is another program's file"));
    }
    if (keepOpen != nullptr) {
        *keepOpen = std::shared_ptr<sqlite3>(std::move(found.connection));
    }
    return found.version;
}

void NotebookStoreFile::requireReadableAndWritable() const {
    if (::access(path_.c_str(), R_OK | W_OK) != 0) {
        unavailable(
            localized("cannot be read and written", "Reason the notebook store is unavailable") +
                std::string(" (") + std::strerror(errno) + ")",
            whenInaccessible());
    }
}

namespace {

// The rows of one statement, stepped through one at a time on the database's connection, its
// cells read as Database::execute() reads them (columnValue): for the reads of a whole store, which
// would otherwise be held twice, once as rows and once as objects. Used inside a read snapshot
// whose first statement went through execute(), so that no lock can meet it any more.
class RowCursor {
  public:
    RowCursor(DatabaseConnection& connection, const char* sql) : db_(connection.handle()) {
        if (const int result = sqlite3_prepare_v2(db_, sql, -1, &statement_, nullptr);
            result != SQLITE_OK) {
            throw DatabaseError::sqliteError(result, sqlite3_errmsg(db_));
        }
    }
    ~RowCursor() { sqlite3_finalize(statement_); }
    RowCursor(const RowCursor&) = delete;
    RowCursor& operator=(const RowCursor&) = delete;

    // Steps to the next row; false after the last.
    bool next() {
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW) {
            return true;
        }
        if (result == SQLITE_DONE) {
            return false;
        }
        throw DatabaseError::sqliteError(result, sqlite3_errmsg(db_));
    }

    DatabaseValue cell(int column) const { return columnValue(statement_, column); }
    std::string text(int column) const { return cell(column).text().value_or(""); }
    std::optional<std::string> optionalText(int column) const { return cell(column).text(); }
    int64_t number(int column) const { return cell(column).number().value_or(0); }

  private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// Hands the objects that `read` makes of the rows of `sql` to `sink` in insertion order. They
// are read in the file's own order: with no index on the number, SQLite would sort the whole
// table through temporary files. When that is not insertion order (a save writes its objects
// in no particular order), each goes over as a copy made in insertion order, so that objects
// listed together lie together in memory, which every search through them needs.
template <typename Read>
void handOverInInsertionOrder(DatabaseConnection& connection, const char* sql, Read read,
                              const StoredObjectSink& sink) {
    std::vector<StoredObject> objects;
    for (RowCursor rows(connection, sql); rows.next();) {
        objects.push_back(read(rows));
    }
    const auto earlier = [](const StoredObject& a, const StoredObject& b) { return a.seq < b.seq; };
    if (std::is_sorted(objects.begin(), objects.end(), earlier)) {
        for (StoredObject& object : objects) {
            sink.take(object);
        }
        return;
    }
    std::vector<size_t> order(objects.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return earlier(objects[a], objects[b]); });
    // All copied before any goes over, so that their texts lie side by side too.
    std::vector<StoredObject> ordered;
    ordered.reserve(objects.size());
    for (const size_t index : order) {
        ordered.push_back(objects[index]);
    }
    objects = {};
    for (StoredObject& object : ordered) {
        sink.take(object);
    }
}

// A sink that keeps every object in `contents`.
StoredObjectSink collecting(StoreContents& contents) {
    return {.expect = [&contents](size_t count) { contents.objects.reserve(count); },
            .take = [&contents](
                        StoredObject& object) { contents.objects.push_back(std::move(object)); }};
}

}  // namespace

StoreContents NotebookStoreFile::open() {
    StoreContents contents;
    contents.storeIdentifier = open(collecting(contents));
    return contents;
}

std::string NotebookStoreFile::open(const StoredObjectSink& sink) {
    lock();
    struct stat status {};
    if (::stat(path_.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            unavailable(localized("cannot be read", "Reason the notebook store is unavailable") +
                            std::string(" (") + std::strerror(errno) + ")",
                        whenInaccessible());
        }
        storeIdentifier_ = Uuid::random().text();
        return storeIdentifier_;
    }
    requireReadableAndWritable();
    std::shared_ptr<void> look;
    const int64_t version = usableVersion(&look);
    try {
        openDatabase(version);
        look.reset();
        return load(sink);
    } catch (const DatabaseError& failure) {
        if (database_ && database_->isOpen()) {
            database_->closeDatabase();
        }
        database_.reset();
        unavailable(localized("is damaged", "Reason the notebook store is unavailable") +
                        std::string(" (") + failure.what() + ")",
                    whenDamaged());
    }
}

std::optional<std::string> NotebookStoreFile::unusableMessage() const {
    if (!std::filesystem::exists(path_)) {
        return std::nullopt;
    }
    try {
        requireReadableAndWritable();
        usableVersion();
    } catch (const NotebookStoreError& failure) {
        return failure.what();
    }
    return std::nullopt;
}

Database& NotebookStoreFile::openUnlocked() {
    if (!database_) {
        create();
    }
    return *database_;
}

StoreContents NotebookStoreFile::reread() {
    try {
        if (!database_) {
            if (!std::filesystem::exists(path_)) {
                return {storeIdentifier_, {}};
            }
            std::shared_ptr<void> look;
            openDatabase(usableVersion(&look));
        }
        StoreContents contents;
        contents.storeIdentifier = load(collecting(contents));
        return contents;
    } catch (const DatabaseError& failure) {
        unavailable(localized("is damaged", "Reason the notebook store is unavailable") +
                        std::string(" (") + failure.what() + ")",
                    whenDamaged());
    }
}

void NotebookStoreFile::openDatabase(int64_t version) {
    BusyPolicy policy;
    policy.stopWaiting = stopWaiting_;
    database_ = std::make_unique<Database>(path_, false, env_, policy);
    try {
        database_->openDatabase();
        migrate(version);
        addRecordDates(*database_);
    } catch (...) {
        // Kept, a connection whose upgrade failed would serve every later read and save of
        // the old schema; the next use opens the file afresh and tries the upgrade again.
        if (database_->isOpen()) {
            database_->closeDatabase();
        }
        database_.reset();
        throw;
    }
}

void NotebookStoreFile::migrate(int64_t from) {
    for (int64_t version = from; version < schemaVersion; ++version) {
        WriteTransaction transaction(*database_);
        // The agent and the application may both open an older file: whoever comes second
        // finds the step done.
        const auto current = database_->execute("PRAGMA user_version");
        if (!current.rows.empty() && current.rows[0][0].number().value_or(0) > version) {
            transaction.commit();
            continue;
        }
        runScript(*database_, schemaSteps[version]);
        if (version == 0) {
            if (storeIdentifier_.empty()) {
                storeIdentifier_ = Uuid::random().text();
            }
            database_->execute("INSERT INTO Metadata (key, value) VALUES ('storeIdentifier', ?)",
                               {DatabaseValue::fromString(storeIdentifier_)});
        }
        database_->execute("PRAGMA user_version = " + std::to_string(version + 1));
        transaction.commit();
    }
}

std::string NotebookStoreFile::load(const StoredObjectSink& sink) {
    const ReadSnapshot snapshot(*database_);
    const auto identifier =
        database_->execute("SELECT value FROM Metadata WHERE key = 'storeIdentifier'");
    if (!identifier.rows.empty()) {
        storeIdentifier_ = identifier.rows[0][0].text().value_or("");
    }
    const auto count = database_->execute(
        "SELECT (SELECT count(*) FROM Folder) + (SELECT count(*) FROM Notebook) + "
        "(SELECT count(*) FROM NotebookRow) + (SELECT count(*) FROM Placeholder)");
    sink.expect(static_cast<size_t>(count.rows.at(0).at(0).number().value_or(0)));
    DatabaseConnection& connection = database_->connection();
    handOverInInsertionOrder(
        connection, "SELECT id, seq, name FROM Folder",
        [](const RowCursor& rows) {
            return StoredObject{.kind = EntityKind::folder,
                                .id = rows.text(0),
                                .seq = rows.number(1),
                                .name = rows.text(2)};
        },
        sink);
    handOverInInsertionOrder(
        connection, "SELECT id, seq, name, trashed, folder FROM Notebook",
        [](const RowCursor& rows) {
            return StoredObject{.kind = EntityKind::notebook,
                                .id = rows.text(0),
                                .seq = rows.number(1),
                                .name = rows.text(2),
                                .trashed = rows.cell(3).boolean(false),
                                .parent = rows.optionalText(4)};
        },
        sink);
    handOverInInsertionOrder(
        connection, "SELECT id, seq, itemOrder, text, type, trashed, notebook FROM NotebookRow",
        [](const RowCursor& rows) {
            return StoredObject{.kind = EntityKind::notebookRow,
                                .id = rows.text(0),
                                .seq = rows.number(1),
                                .text = rows.text(3),
                                .trashed = rows.cell(5).boolean(false),
                                .itemOrder = rows.number(2),
                                .type = rows.number(4),
                                .parent = rows.optionalText(6)};
        },
        sink);
    handOverInInsertionOrder(
        connection, "SELECT id, seq, name, value, created, trashed, notebook FROM Placeholder",
        [](const RowCursor& rows) {
            return StoredObject{.kind = EntityKind::placeholder,
                                .id = rows.text(0),
                                .seq = rows.number(1),
                                .name = rows.text(2),
                                .text = rows.text(3),
                                .trashed = rows.cell(5).boolean(false),
                                .created = rows.cell(4).real().value_or(0),
                                .parent = rows.optionalText(6)};
        },
        sink);
    return storeIdentifier_;
}

void NotebookStoreFile::create() {
    bool created = false;
    try {
        created = paths::createPrivateFileIfMissing(path_);
    } catch (const std::system_error& error) {
        throw NotebookStoreError(NotebookStoreError::Case::saveFailed,
                                 localized("cannot create the notebook store",
                                           "Error when the notebook file cannot be created") +
                                     std::string(": ") + std::strerror(error.code().value()));
    }
    try {
        // A file another process put there meanwhile gets the same check as at opening.
        std::shared_ptr<void> look;
        openDatabase(created ? 0 : usableVersion(&look));
    } catch (...) {
        if (created) {
            std::error_code ignored;
            std::filesystem::remove(path_, ignored);
        }
        throw;
    }
}

void NotebookStoreFile::writeObject(Database& database, const StoredObject& object) {
    const auto id = DatabaseValue::fromString(object.id);
    const auto seq = DatabaseValue::fromInt64(object.seq);
    switch (object.kind) {
        case EntityKind::folder:
            database.execute(
                "INSERT INTO Folder (id, seq, name) VALUES (?, ?, ?) ON CONFLICT(id) DO "
                "UPDATE SET seq = excluded.seq, name = excluded.name",
                {id, seq, DatabaseValue::fromString(object.name)});
            break;
        case EntityKind::notebook:
            database.execute(
                "INSERT INTO Notebook (id, seq, name, trashed, folder) VALUES (?, ?, ?, ?, ?) "
                "ON CONFLICT(id) DO UPDATE SET seq = excluded.seq, name = excluded.name, "
                "trashed = excluded.trashed, folder = excluded.folder",
                {id, seq, DatabaseValue::fromString(object.name),
                 DatabaseValue::fromBool(object.trashed), parentValue(object)});
            break;
        case EntityKind::notebookRow:
            database.execute(
                "INSERT INTO NotebookRow (id, seq, itemOrder, text, type, trashed, notebook) "
                "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT(id) DO UPDATE SET seq = "
                "excluded.seq, itemOrder = excluded.itemOrder, text = excluded.text, type = "
                "excluded.type, trashed = excluded.trashed, notebook = excluded.notebook",
                {id, seq, DatabaseValue::fromInt64(object.itemOrder),
                 DatabaseValue::fromString(object.text), DatabaseValue::fromInt64(object.type),
                 DatabaseValue::fromBool(object.trashed), parentValue(object)});
            break;
        case EntityKind::placeholder:
            database.execute(
                "INSERT INTO Placeholder (id, seq, name, value, created, trashed, notebook) "
                "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT(id) DO UPDATE SET seq = "
                "excluded.seq, name = excluded.name, value = excluded.value, created = "
                "excluded.created, trashed = excluded.trashed, notebook = excluded.notebook",
                {id, seq, DatabaseValue::fromString(object.name),
                 DatabaseValue::fromString(object.text), DatabaseValue::fromFloat(object.created),
                 DatabaseValue::fromBool(object.trashed), parentValue(object)});
            break;
    }
}

void NotebookStoreFile::deleteObject(Database& database, EntityKind kind, const std::string& id) {
    database.execute(std::string("DELETE FROM ") + entityName(kind) + " WHERE id = ?",
                     {DatabaseValue::fromString(id)});
}

void NotebookStoreFile::save(const StoreSnapshot& snapshot) {
    if (snapshot.empty()) {
        return;
    }
    if (!database_) {
        create();
    } else if (const auto unusable = unusableMessage()) {
        // Spoiled under the open connection (random bytes over it, another version's schema):
        // SQLite would go on writing its log beside a file nothing can read any more.
        throw NotebookStoreError(NotebookStoreError::Case::unavailable, *unusable);
    }
    WriteTransaction transaction(*database_);
    for (const StoredObject& object : snapshot.upserts) {
        writeObject(*database_, object);
    }
    for (const auto& [kind, id] : snapshot.deletions) {
        deleteObject(*database_, kind, id);
    }
    // Every saved change waits for upload, in this same transaction: a crash after the commit
    // leaves nothing unlisted.
    const double modified = snapshot.modified > 0 ? snapshot.modified : secondsSince1970(dateNow());
    const auto recordChange = [&](EntityKind kind, const std::string& id, bool deleted) {
        database_->execute(
            "INSERT OR REPLACE INTO CloudChange (id, entity, deleted, modified) VALUES (?, ?, ?, "
            "?)",
            {DatabaseValue::fromString(id), DatabaseValue::fromString(entityName(kind)),
             DatabaseValue::fromBool(deleted), DatabaseValue::fromFloat(modified)});
    };
    for (const StoredObject& object : snapshot.upserts) {
        recordChange(object.kind, object.id, false);
    }
    // What a notebook held goes out before the notebook, so that machines that fetch the
    // deletions meet the notebook's only once its rows are gone.
    for (const EntityKind first : {EntityKind::placeholder, EntityKind::notebookRow,
                                   EntityKind::notebook, EntityKind::folder}) {
        for (const auto& [kind, id] : snapshot.deletions) {
            if (kind == first) {
                recordChange(kind, id, true);
            }
        }
    }
    transaction.commit();
    env_.notifier().post(ProcessNotification::notebooksChanged());
}

}  // namespace korvane
