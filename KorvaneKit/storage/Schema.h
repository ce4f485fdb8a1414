#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The format of the shared database file: every statement that creates or repairs it.
// SQLite keeps these texts in sqlite_master, and the column order of each table is part of
// the file format.
namespace korvane::schema {

inline constexpr std::string_view createSettings = R"sql(CREATE TABLE IF NOT EXISTS settings
(
        key TEXT PRIMARY KEY,
        number NUMBER,
        text TEXT,
        real REAL
);)sql";

inline constexpr std::string_view createNotebook = R"sql(CREATE TABLE IF NOT EXISTS notebook (
    id TEXT PRIMARY KEY,
    name TEXT,
    updated NUMBER,
    uploadedTimestamp NUMBER,
    ckRecordId TEXT,
    folder TEXT,
    deleted NUMBER
);)sql";

inline constexpr std::string_view createNotebookRow = R"sql(CREATE TABLE IF NOT EXISTS notebookRow (
    id TEXT PRIMARY KEY,
    itemOrder NUMBER,
    text TEXT,
    type NUMBER,
    notebookId TEXT,
    uploadedTimestamp NUMBER,
    ckRecordId TEXT,
    deleted NUMBER
);)sql";

inline constexpr std::string_view createHistory = R"sql(CREATE TABLE IF NOT EXISTS history (
    id TEXT PRIMARY KEY,
    histId NUMBER,
    cmd TEXT,
    timestamp NUMBER,
    pwd TEXT,
    sessionId TEXT,
    user TEXT,
    host TEXT,
    exitCode NUMBER,
    toPwd TEXT,
    elapsed NUMBER,
    shell TEXT,
    uploadedTimestamp NUMBER,
    ckRecordId TEXT,
    deleted NUMBER
);)sql";

// The prefix indexes keep the doclists of every one-, two- and three-letter beginning of a
// term, so that a short prefix query ("ann*", which the user's home folder makes match nearly
// every row) reads one doclist instead of merging those of every term it begins.
inline constexpr std::string_view createHistoryFts =
    R"sql(CREATE VIRTUAL TABLE IF NOT EXISTS history_fts
USING fts5 (
    cmd,
    pwd,
    user,
    host,
    content = history,
    content_rowid = rowid,
    prefix = '1 2 3'
);)sql";

// Rebuilds the full-text index of an older file with the prefix indexes, which FTS5 cannot
// add to an existing table. The index keeps no copy of the text: 'rebuild' reads every row
// back from history.
inline constexpr std::array<std::string_view, 3> rebuildHistoryFtsWithPrefixes = {
    "DROP TABLE IF EXISTS history_fts;",
    createHistoryFts,
    "INSERT INTO history_fts(history_fts) VALUES('rebuild');",
};

inline constexpr std::string_view createHistoryInsertTrigger =
    R"sql(CREATE TRIGGER IF NOT EXISTS history_ai AFTER INSERT ON history BEGIN
  INSERT INTO history_fts(rowid, cmd, pwd, user, host) VALUES (new.rowid, new.cmd, new.pwd, new.user, new.host);
END;)sql";

inline constexpr std::string_view createHistoryDeleteTrigger =
    R"sql(CREATE TRIGGER IF NOT EXISTS history_ad AFTER DELETE ON history BEGIN
  INSERT INTO history_fts(history_fts, rowid, cmd, pwd, user, host) VALUES('delete', old.rowid, old.cmd, old.pwd, old.user, old.host);
END;)sql";

// Fires only when an indexed column is assigned, so that the sync bookkeeping's frequent
// updates of uploadedTimestamp and ckRecordId do not re-index the row.
inline constexpr std::string_view createHistoryUpdateTrigger =
    R"sql(CREATE TRIGGER IF NOT EXISTS history_au AFTER UPDATE OF cmd, pwd, user, host ON history BEGIN
  INSERT INTO history_fts(history_fts, rowid, cmd, pwd, user, host) VALUES('delete', old.rowid, old.cmd, old.pwd, old.user, old.host);
  INSERT INTO history_fts(rowid, cmd, pwd, user, host) VALUES (new.rowid, new.cmd, new.pwd, new.user, new.host);
END;)sql";

// The runs of every UTC quarter hour, kept by triggers in the same transaction as the rows
// they count, whichever build writes: the statistics read their local hours from here instead
// of converting every row's time. Every zone in use shifts UTC by whole quarter hours, so all
// runs of one quarter fall into one local hour; the statements check that per quarter and
// read the rows themselves where it does not hold. A row counts when it is live (a recorded
// command, not a tombstone) and its time is a number in (0, 253402300800), the seconds SQLite
// turns into dates; quarter = CAST(timestamp AS INTEGER) / 900. `withExit` counts the runs
// with an exit code, so that a quarter whose runs all lack one reads as no code at all.
inline constexpr std::string_view createHistoryQuarter =
    R"sql(CREATE TABLE IF NOT EXISTS history_quarter (
    quarter INTEGER PRIMARY KEY,
    runs INTEGER NOT NULL,
    withExit INTEGER NOT NULL,
    succeeded INTEGER NOT NULL,
    failed INTEGER NOT NULL,
    interrupted INTEGER NOT NULL
);)sql";

// A live row: a recorded command that is not a tombstone. The partial indexes and the queries
// that are to read them spell it the same way, as SQLite uses such an index only for a
// query that holds its WHERE terms.
#define KORVANE_LIVE_ROW "cmd IS NOT NULL AND cmd <> '' AND (deleted IS NULL OR deleted = 0)"

// The exclusive upper bound of the times the quarter table counts: 10000-01-01 UTC.
inline constexpr int64_t historyQuarterTimeLimit = 253402300800;

#define KORVANE_QUARTER_ROW(r)                                                    \
    "(" r ".cmd IS NOT NULL AND " r ".cmd <> '' AND (" r ".deleted IS NULL OR " r \
    ".deleted = 0) AND " r ".timestamp > 0 AND " r ".timestamp < 253402300800)"
// An exit code of an interrupted run (130, 141 or 146), spelt as comparisons: a list of more
// than two values after IN makes SQLite build a table of them each time a trigger runs, and
// allocating and freeing that table's page cache for every row written made glibc give the
// memory back to the system and ask for it again, row after row.
#define KORVANE_INTERRUPTED(r) \
    "(" r ".exitCode = 130 OR " r ".exitCode = 141 OR " r ".exitCode = 146)"
#define KORVANE_QUARTER_ADD(r) \
    "INSERT INTO history_quarter (quarter, runs, withExit, succeeded, failed, interrupted)\n"  \
    "  SELECT CAST(" r ".timestamp AS INTEGER) / 900, 1, " r ".exitCode IS NOT NULL, "          \
    "COALESCE(" r ".exitCode = 0, 0), COALESCE(" r ".exitCode <> 0 AND NOT " KORVANE_INTERRUPTED( \
        r) ", 0), COALESCE(" KORVANE_INTERRUPTED(r) ", 0)\n"                                  \
    "  WHERE " KORVANE_QUARTER_ROW(r) "\n"                                                     \
    "  ON CONFLICT (quarter) DO UPDATE SET runs = runs + 1, withExit = withExit + "           \
    "excluded.withExit, succeeded = succeeded + excluded.succeeded, failed = failed + "       \
    "excluded.failed, interrupted = interrupted + excluded.interrupted;\n"
#define KORVANE_QUARTER_REMOVE(r) \
    "UPDATE history_quarter SET runs = runs - 1, withExit = withExit - (" r                \
    ".exitCode IS NOT NULL), succeeded = succeeded - COALESCE(" r                          \
    ".exitCode = 0, 0), failed = failed - COALESCE(" r ".exitCode <> 0 AND NOT " \
    KORVANE_INTERRUPTED(r) ", 0), interrupted = interrupted - COALESCE(" KORVANE_INTERRUPTED(r) \
    ", 0)\n"                                                                               \
    "  WHERE quarter = CAST(" r ".timestamp AS INTEGER) / 900 AND " KORVANE_QUARTER_ROW(r) ";\n"

inline constexpr std::string_view createHistoryQuarterInsertTrigger =
    "CREATE TRIGGER IF NOT EXISTS history_quarter_ai AFTER INSERT ON history BEGIN\n"
    "  " KORVANE_QUARTER_ADD("new") "END;";

inline constexpr std::string_view createHistoryQuarterDeleteTrigger =
    "CREATE TRIGGER IF NOT EXISTS history_quarter_ad AFTER DELETE ON history BEGIN\n"
    "  " KORVANE_QUARTER_REMOVE("old") "END;";

// Fires only when a column the quarters count is assigned: the sync bookkeeping's updates
// leave them alone.
inline constexpr std::string_view createHistoryQuarterUpdateTrigger =
    "CREATE TRIGGER IF NOT EXISTS history_quarter_au AFTER UPDATE OF cmd, timestamp, exitCode, "
    "deleted ON history BEGIN\n"
    "  " KORVANE_QUARTER_REMOVE("old") "  " KORVANE_QUARTER_ADD("new") "END;";

// Counts the rows already in the table, once, when the quarter table is created.
inline constexpr std::string_view fillHistoryQuarter =
    "INSERT INTO history_quarter (quarter, runs, withExit, succeeded, failed, interrupted)\n"
    "SELECT CAST(timestamp AS INTEGER) / 900 AS q, COUNT(*), COUNT(exitCode), "
    "SUM(COALESCE(exitCode = 0, 0)), SUM(COALESCE(exitCode <> 0 AND exitCode NOT IN (130, 141, "
    "146), 0)), SUM(COALESCE(exitCode IN (130, 141, 146), 0))\n"
    "FROM history AS h\nWHERE " KORVANE_QUARTER_ROW("h") "\nGROUP BY q;";

#undef KORVANE_QUARTER_ROW
#undef KORVANE_INTERRUPTED
#undef KORVANE_QUARTER_ADD
#undef KORVANE_QUARTER_REMOVE

inline constexpr std::array<std::string_view, 5> createHistoryQuarters = {
    createHistoryQuarter, createHistoryQuarterInsertTrigger, createHistoryQuarterDeleteTrigger,
    createHistoryQuarterUpdateTrigger, fillHistoryQuarter};

inline constexpr std::string_view createHistoryFtsVocab =
    "CREATE VIRTUAL TABLE IF NOT EXISTS history_fts_vocab USING fts5vocab('history_fts', 'col');";

inline constexpr std::string_view createCloudKitDelete =
    R"sql(CREATE TABLE IF NOT EXISTS cloudKitDelete (
    id TEXT PRIMARY KEY
);)sql";

inline constexpr std::array<std::string_view, 15> expectedIndexNames = {
    "history_uploadedTimestamp",
    "history_timestamp",
    "history_sessionId_id",
    "history_histId",
    "history_cmd_id",
    "notebookRow_notebookId",
    "history_live_cmd",
    "history_live_pwd",
    "history_live_host",
    "history_live_shell",
    "history_tombstone_upload",
    "history_live_session",
    "history_live_failure",
    "history_deleted_entry_fingerprint",
    "history_deleted_run_fingerprint",
};

inline constexpr std::array<std::string_view, 2> obsoleteIndexNames = {"history_cmd",
                                                                       "history_sessionId"};

// The index update, in the order it runs. The history_live_ indexes hold only recorded
// commands that are not tombstones, in the order of the column the whole-history statistics
// group by, so that those statements read the groups in order from a narrow index instead of
// sorting every row of the table. Their WHERE text is the one the statistics statements use:
// SQLite picks a partial index only for a statement whose WHERE contains its terms.
// history_tombstone_upload holds only the tombstones, so that the upload queue finds the
// waiting ones without stepping over every other waiting row: on a first upload, where no
// row has an upload time yet, that walk read the whole history on every refill.
// history_deleted_entry keeps, per tombstone, the keyed fingerprint of the entry it held
// (DeletedEntries.h), which outlives the row's text, and history_deleted_run that of its
// host, shell and command; they are made with their indexes by the same upkeep, as older
// builds neither read nor write them.
// history_live_session holds each session's live rows in the order the corrections follow
// them (runs at the same time with the same shell id in the order of their id, as the
// session index gave them to the first statement), and history_live_failure only its failed runs
// (the failure test of the statistics), so that the corrections start from the few failed runs and
// find each one's next run with one step along the session instead of sorting every row of the
// history by session.
inline constexpr std::array<std::string_view, 19> indexUpdateStatements = {
    "CREATE INDEX IF NOT EXISTS history_uploadedTimestamp ON history(uploadedTimestamp, "
    "timestamp);",
    "CREATE INDEX IF NOT EXISTS history_timestamp ON history(timestamp);",
    "CREATE INDEX IF NOT EXISTS history_sessionId_id ON history(sessionId, id);",
    "CREATE INDEX IF NOT EXISTS history_histId ON history(histId);",
    "CREATE INDEX IF NOT EXISTS history_cmd_id ON history(cmd, id);",
    "DROP INDEX IF EXISTS history_cmd;",
    "DROP INDEX IF EXISTS history_sessionId;",
    "CREATE INDEX IF NOT EXISTS notebookRow_notebookId ON notebookRow(notebookId);",
    "CREATE INDEX IF NOT EXISTS history_live_cmd ON history(cmd, exitCode, elapsed) "
    "WHERE " KORVANE_LIVE_ROW ";",
    "CREATE INDEX IF NOT EXISTS history_live_pwd ON history(pwd) WHERE " KORVANE_LIVE_ROW ";",
    "CREATE INDEX IF NOT EXISTS history_live_host ON history(host) WHERE " KORVANE_LIVE_ROW ";",
    "CREATE INDEX IF NOT EXISTS history_live_shell ON history(shell) WHERE " KORVANE_LIVE_ROW ";",
    "CREATE INDEX IF NOT EXISTS history_tombstone_upload ON history(uploadedTimestamp, "
    "timestamp) WHERE deleted = 1;",
    "CREATE INDEX IF NOT EXISTS history_live_session ON history(sessionId, timestamp, histId, "
    "id) WHERE " KORVANE_LIVE_ROW ";",
    "CREATE INDEX IF NOT EXISTS history_live_failure ON history(sessionId, timestamp, histId) "
    "WHERE " KORVANE_LIVE_ROW
    " AND exitCode <> 0 "
    "AND exitCode NOT IN (130, 141, 146);",
    "CREATE TABLE IF NOT EXISTS history_deleted_entry (id TEXT PRIMARY KEY, fingerprint TEXT NOT "
    "NULL);",
    "CREATE INDEX IF NOT EXISTS history_deleted_entry_fingerprint ON "
    "history_deleted_entry(fingerprint);",
    "CREATE TABLE IF NOT EXISTS history_deleted_run (id TEXT PRIMARY KEY, fingerprint TEXT NOT "
    "NULL);",
    "CREATE INDEX IF NOT EXISTS history_deleted_run_fingerprint ON "
    "history_deleted_run(fingerprint);",
};

}  // namespace korvane::schema
