/* Holds a database open the way a long-running Korvane process (the agent, the application)
 * does: one connection in write-ahead-log mode that has read the file and then idles, outside
 * any transaction. While it runs, no other process is the last to close the file, so none of
 * them checkpoints on close.
 *
 *   db_holder <db>
 *
 * Prints "ready" on standard output once the connection holds the file, then sleeps until it
 * receives SIGTERM or SIGINT, and closes the connection. */

#include <signal.h>
#include <sqlite3.h>
#include <stdio.h>
#include <unistd.h>

static volatile sig_atomic_t stopRequested = 0;

static void requestStop(int signalNumber) {
    (void)signalNumber;
    stopRequested = 1;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: db_holder <db>\n");
        return 64;
    }
    struct sigaction action = {0};
    action.sa_handler = requestStop;
    sigaction(SIGTERM, &action, NULL);
    sigaction(SIGINT, &action, NULL);

    sqlite3* db = NULL;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, NULL) !=
        SQLITE_OK) {
        fprintf(stderr, "db_holder: %s\n", sqlite3_errmsg(db));
        sqlite3_close_v2(db);
        return 1;
    }
    sqlite3_busy_timeout(db, 5000);
    if (sqlite3_exec(db,
                     "PRAGMA journal_mode=wal; PRAGMA synchronous=NORMAL;"
                     "SELECT count(*) FROM settings;",
                     NULL, NULL, NULL) != SQLITE_OK) {
        fprintf(stderr, "db_holder: %s\n", sqlite3_errmsg(db));
        sqlite3_close_v2(db);
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    while (!stopRequested) {
        pause();
    }
    sqlite3_close_v2(db);
    return 0;
}
