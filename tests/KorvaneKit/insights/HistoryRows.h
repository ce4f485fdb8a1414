#pragma once

#include <optional>
#include <string>
#include <vector>

#include "KorvaneKit/storage/DataService.h"

namespace korvane::testing {

// One history row as the statistics read it.
struct Run {
    std::string cmd;
    std::optional<int64_t> timestamp;
    std::optional<int64_t> exitCode;
    std::optional<int64_t> elapsed;
    std::string sessionId;
    int64_t histId = 0;
    std::string pwd;
    std::string host;
    std::string shell;
    // NULL when absent; the statistics count NULL as not deleted, as they do 0.
    std::optional<bool> deleted;
};

// Stores `run` under a fresh identifier.
inline void insert(DataService& service, const Run& run) {
    static int counter = 0;
    service.execute(
        "INSERT INTO history (id, histId, cmd, timestamp, pwd, sessionId, user, host, exitCode, "
        "toPwd, elapsed, shell, deleted) VALUES (?, ?, ?, ?, ?, ?, 'u', ?, ?, ?, ?, ?, ?)",
        {DatabaseValue::fromString("row-" + std::to_string(++counter)),
         DatabaseValue::fromInt64(run.histId), DatabaseValue::fromString(run.cmd),
         DatabaseValue::fromInt64(run.timestamp), DatabaseValue::fromString(run.pwd),
         DatabaseValue::fromString(run.sessionId), DatabaseValue::fromString(run.host),
         DatabaseValue::fromInt64(run.exitCode), DatabaseValue::fromString(run.pwd),
         DatabaseValue::fromInt64(run.elapsed), DatabaseValue::fromString(run.shell),
         DatabaseValue::fromBool(run.deleted)});
}

inline void insert(DataService& service, const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        insert(service, run);
    }
}

}  // namespace korvane::testing
