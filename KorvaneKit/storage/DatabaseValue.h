#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "KorvaneKit/support/Date.h"

namespace korvane {

// One SQLite cell or statement parameter: an integer, a text, a real or NULL.
class DatabaseValue {
  public:
    using Date = korvane::Date;

    DatabaseValue() = default;  // Null

    static DatabaseValue null() { return DatabaseValue(); }
    static DatabaseValue fromInt(std::optional<int64_t> value);
    static DatabaseValue fromInt32(std::optional<int32_t> value);
    static DatabaseValue fromInt64(std::optional<int64_t> value);
    static DatabaseValue fromFloat(std::optional<float> value);
    static DatabaseValue fromFloat(std::optional<double> value);
    // Plain values pick their overload without ambiguity.
    static DatabaseValue fromFloat(float value) { return fromFloat(std::optional<float>(value)); }
    static DatabaseValue fromFloat(double value) { return fromFloat(std::optional<double>(value)); }
    static DatabaseValue fromString(std::optional<std::string> value);
    static DatabaseValue fromBool(std::optional<bool> value);
    // Whole seconds since 1970, truncated toward zero; Null for a date outside that range.
    static DatabaseValue fromDateAsUnixTime(std::optional<Date> value);

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    std::optional<int64_t> number() const;
    std::optional<std::string> text() const&;
    // The text moved out of a cell that is not needed afterwards.
    std::optional<std::string> text() &&;
    std::optional<double> real() const;
    // For a Number n, n seconds after 1970; else absent.
    std::optional<Date> date() const;
    // For a Number, true when it is 1 or more; otherwise the default.
    bool boolean(bool defaultValue) const;

    // The text of a Text cell without copying it; nullptr for every other case.
    const std::string* textPointer() const { return std::get_if<std::string>(&value_); }

    bool operator==(const DatabaseValue&) const = default;

    using Storage = std::variant<int64_t, std::string, double, std::monostate>;
    const Storage& storage() const { return value_; }

  private:
    explicit DatabaseValue(Storage value) : value_(std::move(value)) {}
    Storage value_ = std::monostate{};
};

// The outcome of one statement: its column names and its rows, in column order.
struct DatabaseResult {
    std::vector<std::string> names;
    std::vector<std::vector<DatabaseValue>> rows;
};

// One column of a table as read from its CREATE TABLE text.
struct SchemaColumn {
    std::string type;
    bool isPrimaryKey = false;

    bool operator==(const SchemaColumn&) const = default;
};

}  // namespace korvane
