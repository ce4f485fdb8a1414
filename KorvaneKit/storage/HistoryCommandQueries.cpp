// Reads of the history table by command text and by id: what the secret finder counts and
// lists, and the existence test of the sync engine.

#include <algorithm>

#include "KorvaneKit/storage/CommandTextChunks.h"
#include "KorvaneKit/storage/HistorySearch.h"
#include "KorvaneKit/storage/RunCommands.h"

namespace korvane {

// Runs one count query per chunk and adds the counts together. A chunk whose result has no row or
// no cell adds nothing.
int64_t HistorySearch::countHistory(const std::vector<std::string>& commands) {
    int64_t total = 0;
    for (const CommandTextChunk& chunk : commandTextChunks(commands)) {
        const DatabaseResult result = database_.execute(
            "SELECT count(*) FROM history WHERE cmd IN (" + chunk.placeholders, chunk.values);
        if (!result.rows.empty() && !result.rows.front().empty()) {
            total += result.rows.front().front().number().value_or(0);
        }
    }
    return total;
}

std::vector<CommandSummary> HistorySearch::commandSummaries(
    const std::optional<Uuid>& interruptToken) {
    // NULL and empty commands are left out, so tombstoned rows, whose cmd is NULL, never appear as
    // a command.
    const std::string sql = R"sql(SELECT cmd, COUNT(*), MAX(timestamp)
FROM history
WHERE cmd IS NOT NULL AND cmd != ''
GROUP BY cmd)sql";
    // With a token the query runs through the execute overload that takes one; without it, the
    // plain call is used.
    const DatabaseResult result =
        interruptToken ? database_.execute(sql, {}, *interruptToken) : database_.execute(sql, {});
    std::vector<CommandSummary> summaries;
    summaries.reserve(result.rows.size());
    for (const auto& row : result.rows) {
        // Rows whose first cell is not text are skipped. Missing count or date cells leave runs at
        // 0 and last empty.
        const std::string* command = row.empty() ? nullptr : row.front().textPointer();
        if (command == nullptr) {
            continue;
        }
        CommandSummary summary{*command, 0, std::nullopt};
        if (row.size() > 1) {
            summary.runs = row[1].number().value_or(0);
        }
        if (row.size() > 2) {
            summary.last = row[2].date();
        }
        summaries.push_back(std::move(summary));
    }
    return summaries;
}

bool HistorySearch::recordExists(const std::string& id) {
    return !database_
                .execute("SELECT 1 FROM history WHERE id = ? LIMIT 1",
                         {DatabaseValue::fromString(id)})
                .rows.empty();
}

// Counts every row holding one of the stored commands of `ids`, then subtracts one for each
// command returned. For example, one command stored in 3 rows gives 2.
int64_t HistorySearch::countOtherRuns(const std::vector<std::string>& ids) {
    const std::vector<std::string> commands = storedCommandsOf(database_, ids);
    if (commands.empty()) {
        return 0;
    }
    const int64_t total = countHistory(commands);
    // The result is clamped at zero so that it is never negative.
    return std::max<int64_t>(0, total - static_cast<int64_t>(commands.size()));
}

// Returns the ids among `ids` whose rows are tombstones (deleted = 1), querying them one chunk at
// a time; rows whose id is not text are skipped.
std::vector<std::string> HistorySearch::tombstonedAmong(const std::vector<std::string>& ids) {
    std::vector<std::string> found;
    for (const CommandTextChunk& chunk : commandTextChunks(ids)) {
        const DatabaseResult result = database_.execute(
            "SELECT id FROM history WHERE deleted = 1 AND id IN (" + chunk.placeholders,
            chunk.values);
        for (const auto& row : result.rows) {
            if (const std::string* id = row.empty() ? nullptr : row.front().textPointer()) {
                found.push_back(*id);
            }
        }
    }
    return found;
}

}  // namespace korvane
