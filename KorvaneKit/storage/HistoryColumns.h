#pragma once

#include <array>
#include <string>
#include <string_view>

namespace korvane {

// The columns of the history table, in the order of its CREATE TABLE statement.
inline constexpr std::array<std::string_view, 15> historyColumnNames = {
    "id",      "histId",   "cmd",   "timestamp", "pwd",   "sessionId",         "user",
    "host",    "exitCode", "toPwd", "elapsed",   "shell", "uploadedTimestamp", "ckRecordId",
    "deleted",
};

// Whether `name` is exactly one of historyColumnNames (case included).
bool isHistoryColumnName(std::string_view name);

// `name` as an SQL identifier that can only ever name a column: between double quotes, each
// double quote inside it doubled. A name from outside (a synced record, a table's schema) then
// cannot end the identifier and add SQL of its own.
std::string quotedSqlIdentifier(std::string_view name);

}  // namespace korvane
