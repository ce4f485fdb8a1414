// TEMPORARY, in this branch only (see TemporaryHistoryUpsertStatement.h): today's text of the
// upsert in KorvaneKit/storage/HistoryWrites.cpp. print_floor_statements checks it against what
// DataService::saveHistory runs, so a stale copy fails the build rather than the benchmark.
#include "bench/TemporaryHistoryUpsertStatement.h"

namespace korvane {

// Returns one function-local static string, built on the first call and kept for the life of the
// program, so callers can hold the reference and compare against it without making a copy.
const std::string& historyUpsertStatement() {
    // The 15 placeholders bind in column order, from id to deleted. On a conflicting id, the
    // update happens only when the stored row is not a tombstone and at least one of the eleven
    // content columns differs. IS NOT treats two NULLs as equal, so NULL against NULL counts as
    // unchanged. A row that differs only in uploadedTimestamp, ckRecordId or deleted is left as
    // stored. For example, a stored row with deleted = 1 is never overwritten.
    static const std::string text =
        "INSERT INTO history (\n"
        "    id,\n"
        "    histId,\n"
        "    cmd,\n"
        "    timestamp,\n"
        "    pwd,\n"
        "    sessionId,\n"
        "    user,\n"
        "    host,\n"
        "    exitCode,\n"
        "    toPwd,\n"
        "    elapsed,\n"
        "    shell,\n"
        "    uploadedTimestamp,\n"
        "    ckRecordId,\n"
        "    deleted\n"
        ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
        "ON CONFLICT(id) DO UPDATE SET\n"
        "    histId = excluded.histId,\n"
        "    cmd = excluded.cmd,\n"
        "    timestamp = excluded.timestamp,\n"
        "    pwd = excluded.pwd,\n"
        "    sessionId = excluded.sessionId,\n"
        "    user = excluded.user,\n"
        "    host = excluded.host,\n"
        "    exitCode = excluded.exitCode,\n"
        "    toPwd = excluded.toPwd,\n"
        "    elapsed = excluded.elapsed,\n"
        "    shell = excluded.shell,\n"
        "    uploadedTimestamp = excluded.uploadedTimestamp,\n"
        "    ckRecordId = excluded.ckRecordId,\n"
        "    deleted = excluded.deleted\n"
        "WHERE history.deleted IS NOT 1 AND (\n"
        "    history.histId IS NOT excluded.histId OR\n"
        "    history.cmd IS NOT excluded.cmd OR\n"
        "    history.timestamp IS NOT excluded.timestamp OR\n"
        "    history.pwd IS NOT excluded.pwd OR\n"
        "    history.sessionId IS NOT excluded.sessionId OR\n"
        "    history.user IS NOT excluded.user OR\n"
        "    history.host IS NOT excluded.host OR\n"
        "    history.exitCode IS NOT excluded.exitCode OR\n"
        "    history.toPwd IS NOT excluded.toPwd OR\n"
        "    history.elapsed IS NOT excluded.elapsed OR\n"
        "    history.shell IS NOT excluded.shell\n"
        ")";
    return text;
}

}  // namespace korvane
