/* Measures how long other processes hold the write lock of a database: takes and releases the
 * lock again and again (an empty immediate transaction every 2 ms) and keeps the longest wait
 * for it, which is at least as long as the longest hold it ran into.
 *
 *   write_lock_probe <db>
 *
 * Prints "ready" once it probes, then, on SIGTERM or SIGINT, the longest wait in
 * milliseconds. */
#include <signal.h>
#include <stdio.h>
#include <time.h>

#include "bench/support/floor_connection.h"

static volatile sig_atomic_t stopRequested = 0;

static void requestStop(int signalNumber) {
    (void)signalNumber;
    stopRequested = 1;
}

static double milliseconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: write_lock_probe <db>\n");
        return 64;
    }
    struct sigaction action = {0};
    action.sa_handler = requestStop;
    sigaction(SIGTERM, &action, NULL);
    sigaction(SIGINT, &action, NULL);
    sqlite3* db = floor_open(argv[1], SQLITE_OPEN_READWRITE);
    /* Far beyond any hold worth measuring, so that a long one is measured, not failed. */
    sqlite3_busy_timeout(db, 600000);
    printf("ready\n");
    fflush(stdout);
    double longest = 0;
    const struct timespec pause = {0, 2000000L};
    while (!stopRequested) {
        const double start = milliseconds();
        if (sqlite3_exec(db, KORVANE_SQL_BEGIN_IMMEDIATE, NULL, NULL, NULL) != SQLITE_OK) {
            if (stopRequested) {
                break;
            }
            floor_fail(db, "begin");
        }
        const double waited = milliseconds() - start;
        floor_run(db, KORVANE_SQL_COMMIT);
        if (waited > longest) {
            longest = waited;
        }
        nanosleep(&pause, NULL);
    }
    sqlite3_close(db);
    printf("%.0f\n", longest);
    return 0;
}
