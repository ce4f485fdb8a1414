/*
 * Thin wrappers over SQLite calls that end the process through floor_fail on any error, so callers
 * never check results. floor_open gives each connection the library's busy timeout and connection
 * settings.
 */
#define _GNU_SOURCE
#include "bench/support/floor_connection.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

void floor_fail(sqlite3* db, const char* what) {
    fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, what,
            db != NULL ? sqlite3_errmsg(db) : "out of memory");
    exit(1);
}

sqlite3* floor_open(const char* path, int flags) {
    sqlite3* db = NULL;
    if (sqlite3_open_v2(path, &db, flags, NULL) != SQLITE_OK) {
        /* The failed handle is still used for its message and is never closed, since floor_fail
           exits. */
        floor_fail(db, "open");
    }
    sqlite3_busy_timeout(db, KORVANE_BUSY_TIMEOUT_MS);
    floor_run(db, KORVANE_SQL_CONNECTION_SETTINGS);
    return db;
}

void floor_run(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, NULL, NULL, NULL) != SQLITE_OK) {
        floor_fail(db, sql);
    }
}

sqlite3_stmt* floor_prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = NULL;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, NULL) != SQLITE_OK) {
        floor_fail(db, "prepare");
    }
    return statement;
}

void floor_save_history(sqlite3* db, sqlite3_stmt* upsert) {
    /* Bindings survive sqlite3_reset, so these three are set afresh for every record. */
    sqlite3_bind_null(upsert, 13);
    sqlite3_bind_null(upsert, 14);
    sqlite3_bind_int64(upsert, 15, 0);
    if (sqlite3_step(upsert) != SQLITE_DONE) {
        floor_fail(db, "insert");
    }
    sqlite3_reset(upsert);
}
