/*
 * Builds every SQL fragment and value list that covers the whole history row from one list of
 * column names, so that statements, writers and readers share one column order. The upsert
 * statement and the plain select list are built once, on first use, into function-local statics;
 * the highlighted select list is rebuilt on each call for the markers it is given.
 * historyRowValues produces values in the same order as the upsert's placeholders, and
 * historyItemFromRow reads cells back by those same positions.
 */
#include "KorvaneKit/storage/HistoryColumns.h"

#include <algorithm>

namespace korvane {
namespace {

// The columns whose change is a change of the record; the rest is sync bookkeeping.
constexpr size_t firstContentColumn = 1;  // histId
// These indexes point into historyColumnNames; moving a column there changes which columns the
// upsert's change test compares.
constexpr size_t lastContentColumn = 11;  // shell

// For example, {"a", "b"} joined with ", " gives "a, b"; an empty list gives "".
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            text += separator;
        }
        text += parts[i];
    }
    return text;
}

std::string selectedColumn(std::string_view name) {
    // "timestamp" is also an SQL keyword.
    return name == "timestamp" ? std::string("history.\"timestamp\"")
                               : "history." + std::string(name);
}

// Any cell that holds no text, NULL included, reads as `fallback`.
std::string textOr(const DatabaseValue& value, std::string fallback) {
    if (const std::string* text = value.textPointer()) {
        return *text;
    }
    return fallback;
}

}  // namespace

// A linear scan over the 15 names, with an exact byte comparison.
bool isHistoryColumnName(std::string_view name) {
    return std::find(historyColumnNames.begin(), historyColumnNames.end(), name) !=
           historyColumnNames.end();
}

// For example, a"b becomes "a""b" with its surrounding quotes.
std::string quotedSqlIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (const char c : name) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    return quoted + "\"";
}

const std::string& historyUpsertStatement() {
    // Every column gets a placeholder. Every column except id gets "name = excluded.name". Only
    // columns 1..11 (histId..shell) go into the OR chain of changes that must differ for the
    // update to run.
    static const std::string statement = [] {
        std::vector<std::string> names, placeholders, updates, changes;
        for (size_t i = 0; i < historyColumnNames.size(); ++i) {
            const std::string name(historyColumnNames[i]);
            names.push_back("    " + name);
            placeholders.push_back("?");
            if (name != "id") {
                updates.push_back("    " + name + " = excluded." + name);
            }
            // uploadedTimestamp, ckRecordId and deleted stay out of the change test, so a row
            // whose content is unchanged is not updated.
            if (i >= firstContentColumn && i <= lastContentColumn) {
                changes.push_back("    history." + name + " IS NOT excluded." + name);
            }
        }
        return "INSERT INTO history (\n" + joined(names, ",\n") + "\n) VALUES (" +
               joined(placeholders, ", ") + ")\nON CONFLICT(id) DO UPDATE SET\n" +
               joined(updates, ",\n") +
               "\nWHERE history.deleted IS NOT 1 AND history.cmd IS excluded.cmd AND history.shell "
               "IS "
               "excluded.shell AND (\n" +
               joined(changes, " OR\n") + "\n)";
    }();
    return statement;
}

const std::string& plainHistorySelectList() {
    static const std::string list = [] {
        std::vector<std::string> columns;
        for (const auto name : historyColumnNames) {
            columns.push_back(selectedColumn(name));
        }
        return joined(columns, ",\n");
    }();
    return list;
}

std::string highlightedHistorySelectList(std::string_view highlightStart,
                                         std::string_view highlightEnd) {
    std::vector<std::string> columns;
    for (const auto name : historyColumnNames) {
        // The column's position in historyFullTextColumns is the highlight function's column
        // number. For example, "pwd" becomes "highlight(history_fts, 1, '<start>', '<end>') AS
        // pwd"; columns outside the index are selected as they are.
        const auto indexed =
            std::find(historyFullTextColumns.begin(), historyFullTextColumns.end(), name);
        if (indexed == historyFullTextColumns.end()) {
            columns.push_back(selectedColumn(name));
            continue;
        }
        columns.push_back("highlight(history_fts, " +
                          std::to_string(indexed - historyFullTextColumns.begin()) + ", '" +
                          std::string(highlightStart) + "', '" + std::string(highlightEnd) +
                          "') AS " + std::string(name));
    }
    return joined(columns, ",\n");
}

std::vector<DatabaseValue> historyRowValues(const HistoryItem& item, std::string cmd) {
    // Fifteen values in the order of historyColumnNames, one for each placeholder of
    // historyUpsertStatement.
    return {
        DatabaseValue::fromString(item.id()),
        DatabaseValue::fromInt64(item.histId()),
        DatabaseValue::fromString(std::move(cmd)),
        DatabaseValue::fromDateAsUnixTime(item.timestamp()),
        DatabaseValue::fromString(item.pwd()),
        DatabaseValue::fromString(item.sessionId()),
        DatabaseValue::fromString(item.user()),
        DatabaseValue::fromString(item.host()),
        DatabaseValue::fromInt64(item.exitCode()),
        DatabaseValue::fromString(item.toPwd()),
        DatabaseValue::fromInt64(item.elapsed()),
        DatabaseValue::fromString(item.shell()),
        DatabaseValue::fromDateAsUnixTime(item.uploadedTimestamp()),
        DatabaseValue::fromString(item.ckRecordId()),
        DatabaseValue::fromBool(item.deleted()),
    };
}

HistoryItem historyItemFromRow(const std::vector<DatabaseValue>& row) {
    // A default DatabaseValue stands for every cell past the end of a short row.
    static const DatabaseValue missing;
    auto column = [&](size_t index) -> const DatabaseValue& {
        return index < row.size() ? row[index] : missing;
    };
    std::optional<std::string> ckRecordId;
    if (const std::string* text = column(13).textPointer()) {
        ckRecordId = *text;
    }
    // A missing histId reads as 1. exitCode, elapsed and the dates keep their absence. deleted is
    // true only for a number above 0. ckRecordId is set only when its cell holds text.
    return HistoryItem(textOr(column(0), ""), column(1).number().value_or(1), textOr(column(2), ""),
                       column(3).date(), textOr(column(4), ""), textOr(column(5), ""),
                       textOr(column(6), ""), textOr(column(7), ""), column(8).number(),
                       textOr(column(9), ""), column(10).number(), textOr(column(11), ""),
                       column(12).date(), std::move(ckRecordId),
                       column(14).number().value_or(0) > 0);
}

}  // namespace korvane
