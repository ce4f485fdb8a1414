#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "KorvaneKit/storage/DatabaseValue.h"
#include "KorvaneKit/storage/HistoryItem.h"

namespace korvane {

// The columns of the history table, in the order of its CREATE TABLE statement. Every
// statement that lists them, and every reader and writer of a whole row, is built from here.
inline constexpr std::array<std::string_view, 15> historyColumnNames = {
    "id",      "histId",   "cmd",   "timestamp", "pwd",   "sessionId",         "user",
    "host",    "exitCode", "toPwd", "elapsed",   "shell", "uploadedTimestamp", "ckRecordId",
    "deleted",
};

// The columns of the full-text index, in its order (the highlight function's column numbers).
inline constexpr std::array<std::string_view, 4> historyFullTextColumns = {"cmd", "pwd", "user",
                                                                           "host"};

// Whether `name` is exactly one of historyColumnNames (case included).
bool isHistoryColumnName(std::string_view name);

// `name` as an SQL identifier that can only ever name a column: between double quotes, each
// double quote inside it doubled. A name from outside (a synced record, a table's schema) then
// cannot end the identifier and add SQL of its own.
std::string quotedSqlIdentifier(std::string_view name);

// The upsert of one whole record, one `?` per column in table order. An existing row changes
// only when it is not a tombstone, holds the same command of the same shell and one of
// histId..shell differs, so a deleted record is never revived, an unchanged one keeps its upload
// mark and a different command, or another shell's, never takes another one's place.
const std::string& historyUpsertStatement();

// Every column in table order, one per line, as "history.<name>".
const std::string& plainHistorySelectList();
// The same, with each full-text column replaced by its text with the matches of the query
// wrapped in `highlightStart` and `highlightEnd` (named after the column).
std::string highlightedHistorySelectList(std::string_view highlightStart,
                                         std::string_view highlightEnd);

// The values of the upsert's `?`s for `item`, with `cmd` as the stored command.
std::vector<DatabaseValue> historyRowValues(const HistoryItem& item, std::string cmd);

// The record of one row selected with either select list (cells in table order). A missing
// cell reads as NULL.
HistoryItem historyItemFromRow(const std::vector<DatabaseValue>& row);

}  // namespace korvane
