// The one search over the shared history, its companion reads of the same table, and the
// text helpers of its full-text queries.

#include <sqlite3.h>
#include <unicode/uchar.h>

#include <limits>
#include <string>
#include <vector>

#include "KorvaneKit/storage/HistoryColumns.h"
#include "KorvaneKit/storage/HistorySearch.h"
#include "KorvaneKit/storage/HistorySearchStatement.h"
#include "KorvaneKit/storage/Schema.h"
#include "KorvaneKit/support/CodePoints.h"

namespace korvane {
namespace {

bool isWhiteSpace(UChar32 c) {
    return c >= 0 && u_isUWhiteSpace(c);
}

std::string trimmingWhiteSpace(std::string_view text) {
    size_t first = std::string_view::npos;
    size_t end = 0;
    forEachCodePoint(text, [&](UChar32 c, size_t begin, size_t next) {
        if (!isWhiteSpace(c)) {
            if (first == std::string_view::npos) {
                first = begin;
            }
            end = next;
        }
    });
    return first == std::string_view::npos ? std::string()
                                           : std::string(text.substr(first, end - first));
}

std::vector<std::string_view> splittingAtWhiteSpace(std::string_view text) {
    std::vector<std::string_view> pieces;
    size_t pieceStart = 0;
    forEachCodePoint(text, [&](UChar32 c, size_t begin, size_t next) {
        // A NUL separates words too: bound as a query, the text would end at it, leaving an
        // open quote behind.
        if (isWhiteSpace(c) || c == 0) {
            if (begin > pieceStart) {
                pieces.push_back(text.substr(pieceStart, begin - pieceStart));
            }
            pieceStart = next;
        }
    });
    if (pieceStart < text.size()) {
        pieces.push_back(text.substr(pieceStart));
    }
    return pieces;
}

std::vector<HistoryItem> historyItems(const DatabaseResult& result) {
    std::vector<HistoryItem> items;
    items.reserve(result.rows.size());
    for (const auto& row : result.rows) {
        items.push_back(historyItemFromRow(row));
    }
    return items;
}

int64_t firstNumber(const DatabaseResult& result) {
    if (result.rows.empty() || result.rows.front().empty()) {
        return 0;
    }
    return result.rows.front().front().number().value_or(0);
}

// From this many rows that match and pass the filters on, walking the history newest first
// finds a page sooner than sorting every match: at least one row in a hundred passes, so a
// page of a hundred is found within ten thousand rows, while sorting costs as much as there
// are matches.
constexpr int64_t newestFirstMatchCount = 10000;
// The recent rows whose matches tell how densely the history matches. When more than half of
// them match, testing each row newest first fills a page within about twice its length,
// sooner than the set of matches is built.
constexpr int64_t recentRows = 1000;
// Below this many rows in a date range, reading the range through the timestamp index and
// sorting it costs less than walking the id index past every row outside it.
constexpr int64_t timeRangeFirstRows = 10000;
// How many passing rows a grouped newest-first page walks per row of the page before it
// falls back to testing each row for a newer run of its command: a page of a hundred common
// commands is usually found within a few thousand rows.
constexpr int64_t walkedRowsPerGroup = 20;

}  // namespace

std::string HistorySearch::quotedFTSQuery(std::string_view text) {
    std::string query;
    for (std::string_view piece : splittingAtWhiteSpace(text)) {
        const bool prefix = piece.back() == '*';
        while (!piece.empty() && piece.back() == '*') {
            piece.remove_suffix(1);
        }
        if (piece.empty()) {
            continue;
        }
        if (!query.empty()) {
            query += ' ';
        }
        query += '"';
        for (const char c : piece) {
            query += c;
            if (c == '"') {
                query += '"';
            }
        }
        query += '"';
        if (prefix) {
            query += '*';
        }
    }
    return query;
}

std::optional<std::string> HistorySearch::directoryFilter(std::string_view directory) {
    while (directory.size() >= 2 && directory.back() == '/') {
        directory.remove_suffix(1);
    }
    if (directory.empty() || directory == "/") {
        return std::nullopt;
    }
    return std::string(directory);
}

bool HistorySearch::hasLongPrefixTerm(std::string_view query) {
    const auto separates = [](UChar32 c) {
        return isWhiteSpace(c) || c == '"' || c == '(' || c == ')' || c == ':' || c == '{' ||
               c == '}' || c == '^' || c == '+' || c == ',' || c == '*';
    };
    std::vector<UChar32> codePoints;
    forEachCodePoint(query, [&](UChar32 c, size_t, size_t) { codePoints.push_back(c); });
    for (size_t star = 0; star < codePoints.size(); ++star) {
        if (codePoints[star] != '*') {
            continue;
        }
        size_t end = star;
        while (end > 0 && codePoints[end - 1] == '"') {
            --end;
        }
        size_t length = 0;
        while (end > length && !separates(codePoints[end - length - 1])) {
            ++length;
        }
        if (length > 3) {
            return true;
        }
    }
    return false;
}

bool HistorySearch::isFullTextQueryError(const DatabaseError& error) {
    if (!error.isSqliteError(SQLITE_ERROR)) {
        return false;
    }
    // The messages of FTS5's query parser. A column filter naming no column of the index is
    // one of them; a column our own statement lacks would be named with its table.
    const std::string_view message = error.message();
    const auto startsWith = [&](std::string_view prefix) { return message.starts_with(prefix); };
    if (startsWith("no such column: ")) {
        return message.find('.') == std::string_view::npos;
    }
    return startsWith("fts5: ") || message == "unterminated string" ||
           startsWith("unknown special query") || startsWith("expected integer, got ");
}

std::vector<HistoryItem> HistorySearch::searchHistory(const std::optional<std::string>& text,
                                                      const HistorySearchFilters& filters,
                                                      const std::optional<Uuid>& interruptToken) {
    const std::string query = trimmingWhiteSpace(text.value_or(""));
    if (query.empty()) {
        return runHistorySearch(std::nullopt, filters, interruptToken);
    }
    try {
        return runHistorySearch(query, filters, interruptToken);
    } catch (const DatabaseError& error) {
        if (!isFullTextQueryError(error)) {
            throw;
        }
    }
    // FTS5 rejects free text that is not valid query syntax (an unbalanced quote, a stray
    // operator); quoted, each word matches as a plain word instead.
    const std::string quoted = quotedFTSQuery(query);
    if (quoted.empty()) {
        // Nothing but "*" was typed: there is no word to look for, and MATCH '' is an error.
        return {};
    }
    return runHistorySearch(quoted, filters, interruptToken);
}

DatabaseResult HistorySearch::execute(const HistorySearchStatement& statement,
                                      const std::optional<Uuid>& interruptToken) {
    return interruptToken ? database_.execute(statement.sql, statement.params, *interruptToken)
                          : database_.execute(statement.sql, statement.params);
}

MatchPlan HistorySearch::matchPlan(const std::string& query, const HistorySearchFilters& filters,
                                   const std::optional<Uuid>& interruptToken) {
    if (!hasLongPrefixTerm(query)) {
        const HistorySearchStatement recent = recentMatchCountStatement(query, filters, recentRows);
        if (firstNumber(execute(recent, interruptToken)) * 2 > recentRows) {
            return MatchPlan::newestFirstEachRowTested;
        }
    }
    const HistorySearchStatement count =
        cappedMatchCountStatement(query, filters, newestFirstMatchCount);
    return firstNumber(execute(count, interruptToken)) >= newestFirstMatchCount
               ? MatchPlan::newestFirst
               : MatchPlan::matchesFirst;
}

bool HistorySearch::dateRangeIsNarrow(const HistorySearchFilters& filters,
                                      const std::optional<Uuid>& interruptToken) {
    if (!filters.startDate && !filters.endDate) {
        return false;
    }
    const HistorySearchStatement count = cappedDateRangeCountStatement(filters, timeRangeFirstRows);
    return firstNumber(execute(count, interruptToken)) < timeRangeFirstRows;
}

std::vector<HistoryItem> HistorySearch::runHistorySearch(
    const std::optional<std::string>& query, const HistorySearchFilters& filters,
    const std::optional<Uuid>& interruptToken) {
    // The runs of one command are few and found through its index, the rows added after a
    // rowid through the table's own order: counting matches to choose a walk would cost more
    // than the page, and a walk could pass the whole history.
    const MatchPlan plan = filters.command || filters.addedAfterRowid   ? MatchPlan::matchesFirst
                           : dateRangeIsNarrow(filters, interruptToken) ? MatchPlan::timeRangeFirst
                           : query ? matchPlan(*query, filters, interruptToken)
                                   : MatchPlan::matchesFirst;
    const bool grouped = filters.groupDuplicateCommands;
    if (query && grouped && plan == MatchPlan::newestFirst && !filters.afterId &&
        filters.limit > 0 &&
        filters.limit <= std::numeric_limits<int64_t>::max() / walkedRowsPerGroup) {
        // The walk's page holds the first rows of the grouped page; when it is full, it is
        // the whole page.
        auto items = historyItems(
            execute(walkedGroupedStatement(*query, filters, filters.limit * walkedRowsPerGroup),
                    interruptToken));
        if (static_cast<int64_t>(items.size()) == filters.limit) {
            return items;
        }
    }
    const HistorySearchStatement statement =
        historySearchStatement(query, filters, HighlightEvaluation::onceForPage, plan);
    return historyItems(execute(statement, interruptToken));
}

std::vector<HistoryItem> HistorySearch::historyRuns(const std::string& command, int64_t limit) {
    const std::string statement = "SELECT\n" + plainHistorySelectList() + R"sql(
FROM history
WHERE history.cmd = ?
ORDER BY history.id DESC
LIMIT ?;)sql";
    return historyItems(database_.execute(
        statement, {DatabaseValue::fromString(command), DatabaseValue::fromInt64(limit)}));
}

int64_t HistorySearch::getTotalHistoryCount() {
    // Tombstones (deleted commands kept until the deletion is synced) are no commands of the
    // history; the WHERE is the live indexes' own, so the count reads a narrow index.
    return firstNumber(database_.execute("SELECT count(*) FROM history WHERE " KORVANE_LIVE_ROW));
}

int64_t HistorySearch::getTotalNotUploadedHistoryCount(bool onlyDeletions) {
    std::string statement = "SELECT count(*) FROM history WHERE uploadedTimestamp is NULL ";
    if (onlyDeletions) {
        statement += "AND deleted = 1";
    }
    return firstNumber(database_.execute(statement));
}

}  // namespace korvane
