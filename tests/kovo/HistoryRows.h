/*
 * Loads the history table into rows that can be compared and printed, keyed by id. historyRows
 * runs one SELECT through DataService and fills each HistoryRow from the result cells by position.
 * The query's column order must therefore match the struct's field order. Defaulted equality and
 * the stream operator let whole tables be compared and shown in test failures.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "KorvaneKit/storage/DataService.h"

namespace korvane::testing {

// One stored history row, every column as stored (absent for NULL).
struct HistoryRow {
    std::optional<int64_t> histId;
    std::optional<std::string> cmd;
    std::optional<int64_t> timestamp;
    std::optional<std::string> pwd;
    std::optional<std::string> sessionId;
    std::optional<std::string> user;
    std::optional<std::string> host;
    std::optional<int64_t> exitCode;
    std::optional<std::string> toPwd;
    std::optional<int64_t> elapsed;
    std::optional<std::string> shell;

    // Rows are equal only when every column matches, NULLs included: an absent value never equals
    // a present one.
    bool operator==(const HistoryRow&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const HistoryRow& row) {
    // Generic lambda, so it serves both string and integer columns; each field prints as
    // "name=value " or "name=NULL ".
    auto show = [&](const char* name, const auto& value) {
        out << name << "=";
        if (value) {
            out << *value;
        } else {
            out << "NULL";
        }
        out << " ";
    };
    show("histId", row.histId);
    show("cmd", row.cmd);
    show("timestamp", row.timestamp);
    show("pwd", row.pwd);
    show("sessionId", row.sessionId);
    show("user", row.user);
    show("host", row.host);
    show("exitCode", row.exitCode);
    show("toPwd", row.toPwd);
    show("elapsed", row.elapsed);
    show("shell", row.shell);
    return out;
}

// Every row of the history table of the current container, by id.
inline std::map<std::string, HistoryRow> historyRows() {
    DataService service;
    const auto result = service.execute(
        "SELECT id, histId, cmd, timestamp, pwd, sessionId, user, host, exitCode, toPwd, "
        "elapsed, shell FROM history");
    std::map<std::string, HistoryRow> rows;
    for (const auto& cells : result.rows) {
        // Cells 1 to 11 fill the fields in declaration order. Should two rows give the same key,
        // the later one replaces the earlier.
        rows[cells[0].text().value_or("")] =
            HistoryRow{cells[1].number(), cells[2].text(),    cells[3].number(), cells[4].text(),
                       cells[5].text(),   cells[6].text(),    cells[7].text(),   cells[8].number(),
                       cells[9].text(),   cells[10].number(), cells[11].text()};
    }
    return rows;
}

}  // namespace korvane::testing
