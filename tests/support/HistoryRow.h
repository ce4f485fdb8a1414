#pragma once

// History rows written and read exactly as the table holds them, for tests that need rows
// the tool would never write (tombstones, NULL columns, chosen ids).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/HistoryColumns.h"

namespace korvane::testing {

// One history row as the table stores it (absent for NULL), its fields in column order.
struct StoredRow {
    std::string id;
    std::optional<int64_t> histId = 1;
    std::optional<std::string> cmd = "ls";
    std::optional<int64_t> timestamp = 1'700'000'000;
    std::optional<std::string> pwd = "/home/me";
    std::optional<std::string> sessionId = "s1";
    std::optional<std::string> user = "me";
    std::optional<std::string> host = "box";
    std::optional<int64_t> exitCode = 0;
    std::optional<std::string> toPwd = "/home/me";
    std::optional<int64_t> elapsed = 2;
    std::optional<std::string> shell = "zsh";
    std::optional<int64_t> uploadedTimestamp;
    std::optional<std::string> ckRecordId;
    std::optional<int64_t> deleted = 0;

    bool operator==(const StoredRow&) const = default;

    // The values of the columns, in historyColumnNames order.
    std::vector<DatabaseValue> values() const {
        std::vector<DatabaseValue> cells = {DatabaseValue::fromString(id),
                                            DatabaseValue::fromInt64(histId),
                                            DatabaseValue::fromString(cmd),
                                            DatabaseValue::fromInt64(timestamp),
                                            DatabaseValue::fromString(pwd),
                                            DatabaseValue::fromString(sessionId),
                                            DatabaseValue::fromString(user),
                                            DatabaseValue::fromString(host),
                                            DatabaseValue::fromInt64(exitCode),
                                            DatabaseValue::fromString(toPwd),
                                            DatabaseValue::fromInt64(elapsed),
                                            DatabaseValue::fromString(shell),
                                            DatabaseValue::fromInt64(uploadedTimestamp),
                                            DatabaseValue::fromString(ckRecordId),
                                            DatabaseValue::fromInt64(deleted)};
        return cells;
    }

    static StoredRow fromCells(const std::vector<DatabaseValue>& cells) {
        return StoredRow{*cells.at(0).text(), cells[1].number(),  cells[2].text(),
                         cells[3].number(),   cells[4].text(),    cells[5].text(),
                         cells[6].text(),     cells[7].text(),    cells[8].number(),
                         cells[9].text(),     cells[10].number(), cells[11].text(),
                         cells[12].number(),  cells[13].text(),   cells[14].number()};
    }
};

inline std::string historyColumnList() {
    std::string list;
    for (const auto name : historyColumnNames) {
        list += (list.empty() ? "" : ", ") + quotedSqlIdentifier(name);
    }
    return list;
}

inline void insertRow(DataService& service, const StoredRow& row) {
    std::string placeholders;
    for (size_t i = 0; i < historyColumnNames.size(); ++i) {
        placeholders += i == 0 ? "?" : ", ?";
    }
    service.execute(
        "INSERT INTO history (" + historyColumnList() + ") VALUES (" + placeholders + ")",
        row.values());
}

// The stored row `id`, or nothing.
inline std::optional<StoredRow> readRow(DataService& service, const std::string& id) {
    const auto result =
        service.execute("SELECT " + historyColumnList() + " FROM history WHERE id = ?",
                        {DatabaseValue::fromString(id)});
    if (result.rows.empty()) {
        return std::nullopt;
    }
    return StoredRow::fromCells(result.rows.front());
}

// What a tombstone of `id` holds: only id and ckRecordId kept.
inline StoredRow tombstoneOf(const std::string& id, std::optional<std::string> ckRecordId) {
    return StoredRow{id,           std::nullopt, std::nullopt, std::nullopt,          std::nullopt,
                     std::nullopt, std::nullopt, std::nullopt, std::nullopt,          std::nullopt,
                     std::nullopt, std::nullopt, std::nullopt, std::move(ckRecordId), 1};
}

}  // namespace korvane::testing
