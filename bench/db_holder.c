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
#include <stdio.h>
#include <unistd.h>

#include "bench/support/floor_connection.h"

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

    sqlite3* db = floor_open(argv[1], SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX);
    floor_run(db, "SELECT count(*) FROM settings;");
    printf("ready\n");
    fflush(stdout);
    while (!stopRequested) {
        pause();
    }
    sqlite3_close_v2(db);
    return 0;
}
