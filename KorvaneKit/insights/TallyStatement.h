/*
 * Wraps one SQLite prepared statement for the tally reads. Every call returning an SQLite result
 * code goes through check, which throws TallyReadFailure with the connection's error message.
 * Callers bind parameters from position 1 and step through the rows. They read columns as typed
 * values or as TallyCell, then reset to run the statement again. The statement is finalized with
 * the object, and copying is deleted so that only one object finalizes it.
 */
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "KorvaneKit/insights/InsightsTally.h"
#include "KorvaneKit/storage/Connection.h"
#include "KorvaneKit/storage/DatabaseValue.h"

namespace korvane {

// An SQLite failure while the statistics read their tally, handed back to the statement that
// asked for it.
struct TallyReadFailure : std::runtime_error {
    TallyReadFailure(int code, const std::string& message)
        : std::runtime_error(message), code(code) {}
    int code;
};

// A prepared statement of the tally's reads, finalized with it; a failure throws
// TallyReadFailure.
class TallyStatement {
  public:
    // The length is passed so SQLite need not look for the terminator; the tail is discarded, so
    // only the first statement in sql is prepared.
    TallyStatement(sqlite3* db, const std::string& sql) : db_(db) {
        check(sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement_,
                                 nullptr));
    }
    // sqlite3_finalize accepts a null statement, so this is harmless if preparing left none.
    ~TallyStatement() { sqlite3_finalize(statement_); }
    TallyStatement(const TallyStatement&) = delete;
    TallyStatement& operator=(const TallyStatement&) = delete;

    void bind(int position, const DatabaseValue& value) {
        check(korvane::bindValue(statement_, position, value));
    }
    void bindAll(const std::vector<DatabaseValue>& values) {
        // SQLite parameters are numbered from 1, so values[0] binds to ?1.
        for (size_t index = 0; index < values.size(); ++index) {
            bind(static_cast<int>(index) + 1, values[index]);
        }
    }
    // Bindings survive a reset, so a rerun rebinds only the parameters that change.
    void reset() { sqlite3_reset(statement_); }
    bool step() {
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW) {
            return true;
        }
        // SQLITE_DONE ends the rows quietly; any other code is an error, which check throws.
        if (result != SQLITE_DONE) {
            check(result);
        }
        return false;
    }
    int type(int column) const { return sqlite3_column_type(statement_, column); }
    double real(int column) const { return sqlite3_column_double(statement_, column); }
    sqlite3_value* value(int column) const { return sqlite3_column_value(statement_, column); }
    void bindValue(int position, const sqlite3_value* value) {
        check(sqlite3_bind_value(statement_, position, value));
    }
    int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
    // A NULL column gives an empty view. The view points into SQLite's buffer and holds only until
    // the next step, reset or conversion of that column.
    std::string_view text(int column) const {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return bytes == nullptr
                   ? std::string_view()
                   : std::string_view(
                         bytes, static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
    }
    // Text and blob columns both fall to the default branch and are copied as text bytes.
    TallyCell cell(int column) const {
        switch (type(column)) {
            case SQLITE_INTEGER:
                return integer(column);
            case SQLITE_FLOAT:
                return real(column);
            case SQLITE_NULL:
                return {};
            default:
                return std::string(text(column));
        }
    }
    TallyRows rows() {
        TallyRows all;
        while (step()) {
            std::vector<TallyCell> row;
            for (int column = 0; column < sqlite3_column_count(statement_); ++column) {
                row.push_back(cell(column));
            }
            all.push_back(std::move(row));
        }
        return all;
    }

  private:
    // The message is the connection's latest error, read when this throws.
    void check(int result) const {
        if (result != SQLITE_OK) {
            throw TallyReadFailure(result, sqlite3_errmsg(db_));
        }
    }

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

}  // namespace korvane
