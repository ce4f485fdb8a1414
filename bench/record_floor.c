/* The floor for recording one command: the least a process can do to store the row that
 * `kovo record` stores. It opens the database file with the connection settings that every
 * Korvane connection sets, runs the history upsert in an immediate transaction, as the tool
 * saves a command, and closes; the command text comes from standard input, as it does for
 * `kovo record`.
 *
 *   record_floor <db> <id> <histId> <timestamp> <pwd> <sessionId> <user> <host> <exitCode>
 *                <toPwd> <elapsed> <shell>  < command
 *
 * Exit status 0 on success, 1 on any failure (with SQLite's message on standard error). */

#include <stdio.h>
#include <stdlib.h>

#include "bench/support/floor_connection.h"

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
        floor_fail(NULL, "reading standard input");
    }

    sqlite3* db =
        floor_open(argv[1], SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX);
    floor_run(db, KORVANE_SQL_BEGIN_IMMEDIATE);
    sqlite3_stmt* statement = floor_prepare(db, KORVANE_SQL_HISTORY_UPSERT);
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
    floor_save_history(db, statement);
    sqlite3_finalize(statement);
    floor_run(db, KORVANE_SQL_COMMIT);
    free(command);
    if (sqlite3_close_v2(db) != SQLITE_OK) {
        floor_fail(db, "close");
    }
    return 0;
}
