/* The floor for the first upload of a whole history: the least a program can do to copy the
 * rows that wait for upload into a second SQLite file. It reads the waiting rows of <source>
 * (newest first, as the upload queue takes them) and writes them into a plain table of
 * <target> with one prepared statement, 10,000 rows per immediate transaction, both
 * connections opened as the library opens its own.
 *
 *   sync_upload_floor <source> <target>
 *
 * Prints the rows it copied. */
#include <stdio.h>

#include "bench/support/floor_connection.h"

#define COLUMNS 12
#define ROWS_PER_TRANSACTION 10000

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: sync_upload_floor <source> <target>\n");
        return 64;
    }
    sqlite3* source = floor_open(argv[1], SQLITE_OPEN_READONLY);
    sqlite3* target = floor_open(argv[2], SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    floor_run(target,
              "CREATE TABLE IF NOT EXISTS records (id TEXT PRIMARY KEY, histId INTEGER, cmd TEXT, "
              "timestamp INTEGER, pwd TEXT, sessionId TEXT, user TEXT, host TEXT, exitCode "
              "INTEGER, toPwd TEXT, elapsed INTEGER, shell TEXT)");
    sqlite3_stmt* read = floor_prepare(
        source,
        "SELECT id, histId, cmd, timestamp, pwd, sessionId, user, host, exitCode, toPwd, "
        "elapsed, shell FROM history WHERE uploadedTimestamp IS NULL ORDER BY timestamp DESC");
    sqlite3_stmt* write = floor_prepare(
        target, "INSERT OR REPLACE INTO records VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    floor_run(target, KORVANE_SQL_BEGIN_IMMEDIATE);
    long rows = 0;
    int step;
    while ((step = sqlite3_step(read)) == SQLITE_ROW) {
        for (int column = 0; column < COLUMNS; ++column) {
            sqlite3_bind_value(write, column + 1, sqlite3_column_value(read, column));
        }
        if (sqlite3_step(write) != SQLITE_DONE) {
            floor_fail(target, "insert");
        }
        sqlite3_reset(write);
        if (++rows % ROWS_PER_TRANSACTION == 0) {
            floor_run(target, KORVANE_SQL_COMMIT);
            floor_run(target, KORVANE_SQL_BEGIN_IMMEDIATE);
        }
    }
    if (step != SQLITE_DONE) {
        floor_fail(source, "read");
    }
    floor_run(target, KORVANE_SQL_COMMIT);
    sqlite3_finalize(read);
    sqlite3_finalize(write);
    sqlite3_close(source);
    sqlite3_close(target);
    printf("%ld\n", rows);
    return 0;
}
