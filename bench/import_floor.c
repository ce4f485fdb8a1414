/* The floor for `kovo import`: the least a program can do to store the same rows in the same
 * database. It reads rows that are already parsed (the columns of the history table, as the
 * sqlite3 shell writes them in its ascii mode: 0x1F between columns, 0x1E after each row,
 * NULL as an empty field), then writes them with the import's own upsert through one prepared
 * statement in immediate transactions of 10,000 rows, with the connection settings every
 * process of the system uses, and ends with the same upkeep (index optimization, log
 * truncation).
 *
 *   import_floor <database> <rows-file>
 *
 * Columns of each row: id, histId, cmd, timestamp, pwd, sessionId, user, host, exitCode,
 * toPwd, elapsed, shell. */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define COLUMNS 12
#define ROWS_PER_COMMIT 10000

static const char* const upsert =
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

/* Columns bound as integers (NULL when empty); the others are texts. */
static const int integerColumn[COLUMNS] = {0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0};

static void fail(sqlite3* db, const char* what) {
    fprintf(stderr, "import_floor: %s: %s\n", what, db ? sqlite3_errmsg(db) : "");
    exit(1);
}

static void run(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, NULL, NULL, NULL) != SQLITE_OK) {
        fail(db, sql);
    }
}

static char* readAll(const char* path, size_t* size) {
    FILE* file = fopen(path, "rb");
    if (!file) {
        perror(path);
        exit(1);
    }
    fseek(file, 0, SEEK_END);
    const long length = ftell(file);
    fseek(file, 0, SEEK_SET);
    char* data = malloc((size_t)length + 1);
    if (!data || fread(data, 1, (size_t)length, file) != (size_t)length) {
        perror(path);
        exit(1);
    }
    fclose(file);
    data[length] = '\0';
    *size = (size_t)length;
    return data;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: import_floor <database> <rows-file>\n");
        return 64;
    }
    size_t size = 0;
    char* data = readAll(argv[2], &size);

    sqlite3* db = NULL;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, NULL) != SQLITE_OK) {
        fail(db, "open");
    }
    sqlite3_busy_timeout(db, 5000);
    run(db, "PRAGMA journal_mode=wal;");
    run(db, "PRAGMA journal_size_limit=67108864;");
    run(db, "PRAGMA synchronous=NORMAL;");

    sqlite3_stmt* statement = NULL;
    if (sqlite3_prepare_v2(db, upsert, -1, &statement, NULL) != SQLITE_OK) {
        fail(db, "prepare");
    }
    run(db, "BEGIN IMMEDIATE TRANSACTION;");
    long rows = 0;
    char* at = data;
    char* const end = data + size;
    while (at < end) {
        char* rowEnd = memchr(at, 0x1E, (size_t)(end - at));
        if (!rowEnd) {
            rowEnd = end;
        }
        *rowEnd = '\0';
        char* field = at;
        for (int column = 0; column < COLUMNS; ++column) {
            char* fieldEnd = column + 1 < COLUMNS ? strchr(field, 0x1F) : rowEnd;
            if (!fieldEnd) {
                fprintf(stderr, "import_floor: row %ld has too few columns\n", rows + 1);
                return 1;
            }
            *fieldEnd = '\0';
            if (integerColumn[column]) {
                if (*field == '\0') {
                    sqlite3_bind_null(statement, column + 1);
                } else {
                    sqlite3_bind_int64(statement, column + 1, strtoll(field, NULL, 10));
                }
            } else {
                sqlite3_bind_text(statement, column + 1, field, (int)(fieldEnd - field),
                                  SQLITE_STATIC);
            }
            field = fieldEnd + 1;
        }
        sqlite3_bind_null(statement, 13);
        sqlite3_bind_null(statement, 14);
        sqlite3_bind_int64(statement, 15, 0);
        if (sqlite3_step(statement) != SQLITE_DONE) {
            fail(db, "insert");
        }
        sqlite3_reset(statement);
        if (++rows % ROWS_PER_COMMIT == 0) {
            run(db, "COMMIT TRANSACTION;");
            run(db, "BEGIN IMMEDIATE TRANSACTION;");
        }
        at = rowEnd + 1;
    }
    run(db, "COMMIT TRANSACTION;");
    sqlite3_finalize(statement);
    run(db, "INSERT INTO history_fts(history_fts) VALUES('optimize');");
    run(db, "PRAGMA wal_checkpoint(TRUNCATE);");
    sqlite3_close(db);
    free(data);
    printf("%ld\n", rows);
    return 0;
}
