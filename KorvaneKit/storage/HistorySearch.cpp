// The one search over the shared history, its companion reads of the same table, and the
// text helpers of its full-text queries.

#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string>
#include <vector>

#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/HistorySearchStatement.h"

namespace korvane {
namespace {

constexpr int searchMaxRetries = 5;

// Code points of `text` with the byte offset where each begins and ends.
template <typename Visit>
void forEachCodePoint(std::string_view text, Visit visit) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t offset = 0;
    while (offset < length) {
        const int32_t begin = offset;
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        visit(c, static_cast<size_t>(begin), static_cast<size_t>(offset));
    }
}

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

std::string textOr(const DatabaseValue& value, std::string fallback) {
    if (const std::string* text = value.textPointer()) {
        return *text;
    }
    return fallback;
}

HistoryItem historyItem(const std::vector<DatabaseValue>& row) {
    static const DatabaseValue missing;
    auto column = [&](size_t index) -> const DatabaseValue& {
        return index < row.size() ? row[index] : missing;
    };
    std::optional<std::string> ckRecordId;
    if (const std::string* text = column(13).textPointer()) {
        ckRecordId = *text;
    }
    return HistoryItem(textOr(column(0), ""), column(1).number().value_or(1), textOr(column(2), ""),
                       column(3).date(), textOr(column(4), ""), textOr(column(5), ""),
                       textOr(column(6), ""), textOr(column(7), ""), column(8).number(),
                       textOr(column(9), ""), column(10).number(), textOr(column(11), ""),
                       column(12).date(), std::move(ckRecordId),
                       column(14).number().value_or(0) > 0);
}

std::vector<HistoryItem> historyItems(const DatabaseResult& result) {
    std::vector<HistoryItem> items;
    items.reserve(result.rows.size());
    for (const auto& row : result.rows) {
        items.push_back(historyItem(row));
    }
    return items;
}

int64_t firstNumber(const DatabaseResult& result) {
    if (result.rows.empty() || result.rows.front().empty()) {
        return 0;
    }
    return result.rows.front().front().number().value_or(0);
}

}  // namespace

std::string DataService::quotedFTSQuery(std::string_view text) {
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

std::optional<std::string> DataService::directoryFilter(std::string_view directory) {
    while (directory.size() >= 2 && directory.back() == '/') {
        directory.remove_suffix(1);
    }
    if (directory.empty() || directory == "/") {
        return std::nullopt;
    }
    return std::string(directory);
}

std::vector<HistoryItem> DataService::searchHistory(
    const std::optional<std::string>& text, int64_t limit,
    const std::optional<std::string>& sessionId, const std::optional<std::string>& pwd,
    const std::optional<Date>& startDate, const std::optional<Date>& endDate,
    const std::optional<std::string>& afterId, const std::optional<std::string>& beforeId,
    bool includeSessionStart, bool notUploaded, bool includeDeleted, bool groupDuplicateCommands,
    bool hideFailedCommands) {
    return searchHistory(text, HistorySearchFilters{
                                   .limit = limit,
                                   .sessionId = sessionId,
                                   .pwd = pwd,
                                   .startDate = startDate,
                                   .endDate = endDate,
                                   .afterId = afterId,
                                   .beforeId = beforeId,
                                   .includeSessionStart = includeSessionStart,
                                   .notUploaded = notUploaded,
                                   .includeDeleted = includeDeleted,
                                   .groupDuplicateCommands = groupDuplicateCommands,
                                   .hideFailedCommands = hideFailedCommands,
                               });
}

std::vector<HistoryItem> DataService::searchHistory(const std::optional<std::string>& text,
                                                    const HistorySearchFilters& filters) {
    auto lock = serialize();
    const std::string query = trimmingWhiteSpace(text.value_or(""));
    if (query.empty()) {
        return runHistorySearch(std::nullopt, filters);
    }
    try {
        return runHistorySearch(query, filters);
    } catch (const DatabaseError& error) {
        if (!error.isSqliteError(SQLITE_ERROR)) {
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
    return runHistorySearch(quoted, filters);
}

std::vector<HistoryItem> DataService::runHistorySearch(const std::optional<std::string>& query,
                                                       const HistorySearchFilters& filters) {
    auto lock = serialize();
    const HistorySearchStatement statement =
        historySearchStatement(query, filters, HighlightEvaluation::onceForPage);
    return historyItems(
        dbEngine().connection().execute(statement.sql, statement.params, searchMaxRetries));
}

std::vector<HistoryItem> DataService::historyRuns(const std::string& command, int64_t limit) {
    auto lock = serialize();
    const std::string statement = "SELECT\n" + plainHistorySelectList() +
                                  "\nFROM history\nWHERE history.cmd = ?\nORDER BY history.id "
                                  "DESC\nLIMIT ?;";
    return historyItems(dbEngine().connection().execute(
        statement, {DatabaseValue::fromString(command), DatabaseValue::fromInt64(limit)},
        searchMaxRetries));
}

int64_t DataService::getTotalHistoryCount() {
    auto lock = serialize();
    return firstNumber(
        dbEngine().connection().execute("SELECT count(*) FROM history", {}, searchMaxRetries));
}

int64_t DataService::getTotalNotUploadedHistoryCount(bool onlyDeletions) {
    auto lock = serialize();
    std::string statement = "SELECT count(*) FROM history WHERE uploadedTimestamp is NULL ";
    if (onlyDeletions) {
        statement += "AND deleted = 1";
    }
    return firstNumber(dbEngine().connection().execute(statement, {}, searchMaxRetries));
}

}  // namespace korvane
