/* What the plain C floors share: a connection opened as the library opens its own, and the
 * one way they fail. The statements themselves are the library's, from FloorStatements.h. */
#ifndef KORVANE_FLOOR_CONNECTION_H
#define KORVANE_FLOOR_CONNECTION_H

#include <sqlite3.h>

#include "bench/FloorStatements.h"

/* Prints "<program>: <what>: <SQLite's message on db>" on standard error and ends the process
 * with status 1. */
void floor_fail(sqlite3* db, const char* what);

/* Opens `path` with `flags` (as for sqlite3_open_v2) and gives the connection what every
 * library connection has: the busy timeout and the connection settings. Fails on any error. */
sqlite3* floor_open(const char* path, int flags);

/* Runs `sql`, statements without results, or fails. */
void floor_run(sqlite3* db, const char* sql);

/* The prepared statement of `sql`, or fails. */
sqlite3_stmt* floor_prepare(sqlite3* db, const char* sql);

/* Runs `upsert` (KORVANE_SQL_HISTORY_UPSERT, its first 12 columns bound by the caller) for a
 * record made on this machine: not uploaded, without a cloud record, not deleted. Resets it for
 * the next record; fails when it does not finish. */
void floor_save_history(sqlite3* db, sqlite3_stmt* upsert);

#endif
