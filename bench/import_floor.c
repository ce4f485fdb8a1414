/* The floor for `kovo import`: the least a program can do to store the same rows in the same
 * database. It reads rows that are already parsed (the columns of the history table, as the
 * sqlite3 shell writes them in its ascii mode: 0x1F between columns, 0x1E after each row,
 * NULL as an empty field), then writes them with the import's own upsert through one prepared
 * statement in immediate transactions of as many rows as `kovo import` puts in one, each
 * commit followed by the pause in which the import leaves the write lock to the shells' own
 * writes, with the connection settings every process of the system uses, and ends with the
 * same upkeep (index optimization, log truncation). All statements, the batch size
 * and the pause are the library's (FloorStatements.h).
 *
 *   import_floor <database> <rows-file>
 *
 * Prints the rows it stored, the rows per transaction and the pause in milliseconds.
 *
 * Columns of each row: id, histId, cmd, timestamp, pwd, sessionId, user, host, exitCode,
 * toPwd, elapsed, shell. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "bench/support/floor_connection.h"

#define COLUMNS 12

/* Columns bound as integers (NULL when empty); the others are texts. */
static const int integerColumn[COLUMNS] = {0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0};

static void pauseAfterCommit(void) {
    const struct timespec pause = {KORVANE_IMPORT_PAUSE_MS / 1000,
                                   (KORVANE_IMPORT_PAUSE_MS % 1000) * 1000000L};
    nanosleep(&pause, NULL);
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

    sqlite3* db = floor_open(argv[1], SQLITE_OPEN_READWRITE);
    sqlite3_stmt* statement = floor_prepare(db, KORVANE_SQL_HISTORY_UPSERT);
    floor_run(db, KORVANE_SQL_BEGIN_IMMEDIATE);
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
        floor_save_history(db, statement);
        if (++rows % KORVANE_IMPORT_ROWS_PER_COMMIT == 0) {
            floor_run(db, KORVANE_SQL_COMMIT);
            pauseAfterCommit();
            floor_run(db, KORVANE_SQL_BEGIN_IMMEDIATE);
        }
        at = rowEnd + 1;
    }
    floor_run(db, KORVANE_SQL_COMMIT);
    sqlite3_finalize(statement);
    floor_run(db, KORVANE_SQL_OPTIMIZE_FULL_TEXT_INDEX);
    floor_run(db, KORVANE_SQL_TRUNCATE_WRITE_AHEAD_LOG);
    sqlite3_close(db);
    free(data);
    printf("%ld %d %d\n", rows, KORVANE_IMPORT_ROWS_PER_COMMIT, KORVANE_IMPORT_PAUSE_MS);
    return 0;
}
