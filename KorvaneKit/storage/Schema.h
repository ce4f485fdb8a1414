#pragma once

#include <array>
#include <string_view>

// The format of the shared database file: every statement that creates or repairs it.
// SQLite keeps these texts in sqlite_master and the table-schema reader parses them, so
// their column order and "name TYPE" form are part of the file format.
namespace korvane::schema {

inline constexpr std::string_view createSettings =
    "CREATE TABLE IF NOT EXISTS settings\n(\n        key TEXT PRIMARY KEY,\n        number "
    "NUMBER,\n        text TEXT,\n        real REAL\n);";

inline constexpr std::string_view createNotebook =
    "CREATE TABLE IF NOT EXISTS notebook (\n    id TEXT PRIMARY KEY,\n    name TEXT,\n    "
    "updated NUMBER,\n    uploadedTimestamp NUMBER,\n    ckRecordId TEXT,\n    folder TEXT,\n    "
    "deleted NUMBER\n);";

inline constexpr std::string_view createNotebookRow =
    "CREATE TABLE IF NOT EXISTS notebookRow (\n    id TEXT PRIMARY KEY,\n    itemOrder NUMBER,\n   "
    " text TEXT,\n    type NUMBER,\n    notebookId TEXT,\n    uploadedTimestamp NUMBER,\n    "
    "ckRecordId TEXT,\n    deleted NUMBER\n);";

inline constexpr std::string_view createHistory =
    "CREATE TABLE IF NOT EXISTS history (\n    id TEXT PRIMARY KEY,\n    histId NUMBER,\n    cmd "
    "TEXT,\n    timestamp NUMBER,\n    pwd TEXT,\n    sessionId TEXT,\n    user TEXT,\n    host "
    "TEXT,\n    exitCode NUMBER,\n    toPwd TEXT,\n    elapsed NUMBER,\n    shell TEXT,\n    "
    "uploadedTimestamp NUMBER,\n    ckRecordId TEXT,\n    deleted NUMBER\n);";

inline constexpr std::string_view createHistoryFts =
    "CREATE VIRTUAL TABLE IF NOT EXISTS history_fts\nUSING fts5 (\n    cmd,\n    pwd,\n    "
    "user,\n    host,\n    content = history,\n    content_rowid = rowid\n);";

inline constexpr std::string_view createHistoryInsertTrigger =
    "CREATE TRIGGER IF NOT EXISTS history_ai AFTER INSERT ON history BEGIN\n  INSERT INTO "
    "history_fts(rowid, cmd, pwd, user, host) VALUES (new.rowid, new.cmd, new.pwd, new.user, "
    "new.host);\nEND;";

inline constexpr std::string_view createHistoryDeleteTrigger =
    "CREATE TRIGGER IF NOT EXISTS history_ad AFTER DELETE ON history BEGIN\n  INSERT INTO "
    "history_fts(history_fts, rowid, cmd, pwd, user, host) VALUES('delete', old.rowid, old.cmd, "
    "old.pwd, old.user, old.host);\nEND;";

// Fires only when an indexed column is assigned, so that the sync bookkeeping's frequent
// updates of uploadedTimestamp and ckRecordId do not re-index the row.
inline constexpr std::string_view createHistoryUpdateTrigger =
    "CREATE TRIGGER IF NOT EXISTS history_au AFTER UPDATE OF cmd, pwd, user, host ON history "
    "BEGIN\n  INSERT INTO history_fts(history_fts, rowid, cmd, pwd, user, host) VALUES('delete', "
    "old.rowid, old.cmd, old.pwd, old.user, old.host);\n  INSERT INTO history_fts(rowid, cmd, pwd, "
    "user, host) VALUES (new.rowid, new.cmd, new.pwd, new.user, new.host);\nEND;";

inline constexpr std::string_view createHistoryFtsVocab =
    "CREATE VIRTUAL TABLE IF NOT EXISTS history_fts_vocab USING fts5vocab('history_fts', 'col');";

inline constexpr std::string_view createCloudKitDelete =
    "CREATE TABLE IF NOT EXISTS cloudKitDelete (\n    id TEXT PRIMARY KEY\n);";

inline constexpr std::array<std::string_view, 6> expectedIndexNames = {
    "history_uploadedTimestamp",
    "history_timestamp",
    "history_sessionId_id",
    "history_histId",
    "history_cmd_id",
    "notebookRow_notebookId",
};

inline constexpr std::array<std::string_view, 2> obsoleteIndexNames = {"history_cmd",
                                                                       "history_sessionId"};

// The index update, in the order it runs.
inline constexpr std::array<std::string_view, 8> indexUpdateStatements = {
    "CREATE INDEX IF NOT EXISTS history_uploadedTimestamp ON history(uploadedTimestamp, "
    "timestamp);",
    "CREATE INDEX IF NOT EXISTS history_timestamp ON history(timestamp);",
    "CREATE INDEX IF NOT EXISTS history_sessionId_id ON history(sessionId, id);",
    "CREATE INDEX IF NOT EXISTS history_histId ON history(histId);",
    "CREATE INDEX IF NOT EXISTS history_cmd_id ON history(cmd, id);",
    "DROP INDEX IF EXISTS history_cmd;",
    "DROP INDEX IF EXISTS history_sessionId;",
    "CREATE INDEX IF NOT EXISTS notebookRow_notebookId ON notebookRow(notebookId);",
};

}  // namespace korvane::schema
