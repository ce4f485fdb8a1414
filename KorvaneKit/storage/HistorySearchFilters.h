#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "KorvaneKit/support/Date.h"

namespace korvane {

// The filters of one history search (DataService::searchHistory). An absent optional applies
// no condition. `limit` and the five flags have no useful default: a search sets all of them.
struct HistorySearchFilters {
    // Most rows in the result; with grouping, most distinct commands. Bound unchanged, so a
    // negative limit means no limit.
    int64_t limit = 0;
    // Only this shell session; an empty text counts as absent.
    std::optional<std::string> sessionId;
    // Only this directory and the directories below it; a trailing "/" is ignored, and an
    // empty text or "/" applies no condition.
    std::optional<std::string> pwd;
    // Only commands that started at or after / at or before this time (whole seconds).
    std::optional<Date> startDate;
    std::optional<Date> endDate;
    // Paging cursors: only records whose identifier is smaller (older) / greater (newer).
    std::optional<std::string> afterId;
    std::optional<std::string> beforeId;
    // Also rows whose command is empty (session starts).
    bool includeSessionStart = false;
    // Only rows that wait for upload.
    bool notUploaded = false;
    // Also tombstones (which still need includeSessionStart, since their command is NULL).
    bool includeDeleted = false;
    // One row per distinct command: its newest run that passes the filters.
    bool groupDuplicateCommands = false;
    // Leave out rows with an exit code other than 0 (a missing exit code passes).
    bool hideFailedCommands = false;
    // Only runs whose command is exactly this text, as stored.
    std::optional<std::string> command;
    // Only rows written after the row with this rowid: the rows added since a read that found
    // it the greatest, whatever their identifiers (a new row takes a rowid above every other;
    // an upsert of an existing identifier keeps its rowid).
    std::optional<int64_t> addedAfterRowid;
};

}  // namespace korvane
