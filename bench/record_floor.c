/* The floor for recording one command: the least a process can do to store the row that
 * `kovo record` stores. It opens the database file, sets the connection settings that every
 * Korvane connection sets, runs the history upsert once and closes; the command text comes from
 * standard input, as it does for `kovo record`.
 *
 *   record_floor <db> <id> <histId> <timestamp> <pwd> <sessionId> <user> <host> <exitCode>
 *                <toPwd> <elapsed> <shell>  < command
 *
 * Exit status 0 on success, 1 on any failure (with SQLite's message on standard error). */

#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The statement that stores one history record (an upsert on its identifier). */
static const char upsertHistory[] =
    "INSERT INTO history (\n    id,\n    histId,\n    cmd,\n    timestamp,\n    pwd,\n    "
    "sessionId,\n    user,\n    host,\n    exitCode,\n    toPwd,\n    elapsed,\n    shell,\n    "
    "uploadedTimestamp,\n    ckRecordId,\n    deleted\n) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?)\nON CONFLICT(id) DO UPDATE SET\n    histId = excluded.histId,\n    cmd = "
    "excluded.cmd,\n    timestamp = excluded.timestamp,\n    pwd = excluded.pwd,\n    sessionId = "
    "excluded.sessionId,\n    user = excluded.user,\n    host = excluded.host,\n    exitCode = "
    "excluded.exitCode,\n    toPwd = excluded.toPwd,\n    elapsed = excluded.elapsed,\n    shell "
    "= excluded.shell,\n    uploadedTimestamp = excluded.uploadedTimestamp,\n    ckRecordId = "
    "excluded.ckRecordId,\n    deleted = excluded.deleted\nWHERE history.deleted IS NOT 1 AND "
    "(\n    history.histId IS NOT excluded.histId OR\n    history.cmd IS NOT excluded.cmd OR\n    "
    "history.timestamp IS NOT excluded.timestamp OR\n    history.pwd IS NOT excluded.pwd OR\n    "
    "history.sessionId IS NOT excluded.sessionId OR\n    history.user IS NOT excluded.user OR\n "
    "   history.host IS NOT excluded.host OR\n    history.exitCode IS NOT excluded.exitCode OR\n "
    "   history.toPwd IS NOT excluded.toPwd OR\n    history.elapsed IS NOT excluded.elapsed OR\n "
    "   history.shell IS NOT excluded.shell\n)";

static int fail(sqlite3* db, const char* what) {
    fprintf(stderr, "record_floor: %s: %s\n", what,
            db != NULL ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close_v2(db);
    return 1;
}

/* All of standard input, without its trailing line feeds. */
static char* readCommand(size_t* length) {
    size_t capacity = 4096;
    size_t used = 0;
    char* text = malloc(capacity);
    size_t got;
    while (text != NULL && (got = fread(text + used, 1, capacity - used, stdin)) > 0) {
        used += got;
        if (used == capacity) {
            capacity *= 2;
            char* grown = realloc(text, capacity);
            if (grown == NULL) {
                free(text);
                return NULL;
            }
            text = grown;
        }
    }
    while (text != NULL && used > 0 && text[used - 1] == '\n') {
        --used;
    }
    *length = used;
    return text;
}

int main(int argc, char** argv) {
    if (argc != 13) {
        fprintf(stderr,
                "usage: record_floor <db> <id> <histId> <timestamp> <pwd> <sessionId> <user> "
                "<host> <exitCode> <toPwd> <elapsed> <shell> < command\n");
        return 64;
    }
    size_t commandLength = 0;
    char* command = readCommand(&commandLength);
    if (command == NULL) {
        return fail(NULL, "reading standard input");
    }

    sqlite3* db = NULL;
    if (sqlite3_open_v2(argv[1], &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        NULL) != SQLITE_OK) {
        return fail(db, "open");
    }
    sqlite3_busy_timeout(db, 5000);
    if (sqlite3_exec(db,
                     "PRAGMA journal_mode=wal;"
                     "PRAGMA journal_size_limit=67108864;"
                     "PRAGMA synchronous=NORMAL;",
                     NULL, NULL, NULL) != SQLITE_OK) {
        return fail(db, "pragmas");
    }

    sqlite3_stmt* statement = NULL;
    if (sqlite3_prepare_v2(db, upsertHistory, -1, &statement, NULL) != SQLITE_OK) {
        return fail(db, "prepare");
    }
    sqlite3_bind_text(statement, 1, argv[2], -1, SQLITE_STATIC);
    sqlite3_bind_int64(statement, 2, strtoll(argv[3], NULL, 10));
    sqlite3_bind_text(statement, 3, command, (int)commandLength, SQLITE_STATIC);
    sqlite3_bind_int64(statement, 4, strtoll(argv[4], NULL, 10));
    sqlite3_bind_text(statement, 5, argv[5], -1, SQLITE_STATIC);
    sqlite3_bind_text(statement, 6, argv[6], -1, SQLITE_STATIC);
    sqlite3_bind_text(statement, 7, argv[7], -1, SQLITE_STATIC);
    sqlite3_bind_text(statement, 8, argv[8], -1, SQLITE_STATIC);
    sqlite3_bind_int64(statement, 9, strtoll(argv[9], NULL, 10));
    sqlite3_bind_text(statement, 10, argv[10], -1, SQLITE_STATIC);
    sqlite3_bind_int64(statement, 11, strtoll(argv[11], NULL, 10));
    sqlite3_bind_text(statement, 12, argv[12], -1, SQLITE_STATIC);
    sqlite3_bind_null(statement, 13);
    sqlite3_bind_null(statement, 14);
    sqlite3_bind_int64(statement, 15, 0);
    if (sqlite3_step(statement) != SQLITE_DONE) {
        sqlite3_finalize(statement);
        return fail(db, "insert");
    }
    sqlite3_finalize(statement);
    free(command);
    if (sqlite3_close_v2(db) != SQLITE_OK) {
        return fail(db, "close");
    }
    return 0;
}
