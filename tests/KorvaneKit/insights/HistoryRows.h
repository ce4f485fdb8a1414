#pragma once

#include <optional>
#include <string>
#include <vector>

#include "KorvaneKit/storage/DataService.h"
#include "support/HistoryRow.h"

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
    insertRow(service, {.id = "row-" + std::to_string(++counter),
                        .histId = run.histId,
                        .cmd = run.cmd,
                        .timestamp = run.timestamp,
                        .pwd = run.pwd,
                        .sessionId = run.sessionId,
                        .user = "u",
                        .host = run.host,
                        .exitCode = run.exitCode,
                        .toPwd = run.pwd,
                        .elapsed = run.elapsed,
                        .shell = run.shell,
                        .deleted = run.deleted ? std::optional<int64_t>(*run.deleted ? 1 : 0)
                                               : std::nullopt});
}

inline void insert(DataService& service, const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        insert(service, run);
    }
}

}  // namespace korvane::testing
