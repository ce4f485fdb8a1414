#pragma once

#include <array>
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

inline constexpr std::string_view createHistoryFtsVocab =
    "CREATE VIRTUAL TABLE IF NOT EXISTS history_fts_vocab USING fts5vocab('history_fts', 'col');";

inline constexpr std::string_view createCloudKitDelete =
    R"sql(CREATE TABLE IF NOT EXISTS cloudKitDelete (
    id TEXT PRIMARY KEY
);)sql";

inline constexpr std::array<std::string_view, 10> expectedIndexNames = {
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
};

inline constexpr std::array<std::string_view, 2> obsoleteIndexNames = {"history_cmd",
                                                                       "history_sessionId"};

// The index update, in the order it runs. The history_live_ indexes hold only recorded
// commands that are not tombstones, in the order of the column the whole-history statistics
// group by, so that those statements read the groups in order from a narrow index instead of
// sorting every row of the table. Their WHERE text is the one the statistics statements use:
// SQLite picks a partial index only for a statement whose WHERE contains its terms.
inline constexpr std::array<std::string_view, 12> indexUpdateStatements = {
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
    "WHERE cmd IS NOT NULL AND cmd <> '' AND (deleted IS NULL OR deleted = 0);",
    "CREATE INDEX IF NOT EXISTS history_live_pwd ON history(pwd) WHERE cmd IS NOT NULL AND "
    "cmd <> '' AND (deleted IS NULL OR deleted = 0);",
    "CREATE INDEX IF NOT EXISTS history_live_host ON history(host) WHERE cmd IS NOT NULL AND "
    "cmd <> '' AND (deleted IS NULL OR deleted = 0);",
    "CREATE INDEX IF NOT EXISTS history_live_shell ON history(shell) WHERE cmd IS NOT NULL AND "
    "cmd <> '' AND (deleted IS NULL OR deleted = 0);",
};

}  // namespace korvane::schema
