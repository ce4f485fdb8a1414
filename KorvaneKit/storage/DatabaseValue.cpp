/*
 * Builds and reads the variant behind a DatabaseValue. Each factory turns an empty optional into
 * Null and stores integers and booleans as int64_t, floats as double and text as a string. Each
 * reader returns a value only when the stored kind matches, so an integer never reads as real or
 * text.
 */
#include "KorvaneKit/storage/DatabaseValue.h"

namespace korvane {

DatabaseValue DatabaseValue::fromInt(std::optional<int64_t> value) {
    return fromInt64(value);
}

DatabaseValue DatabaseValue::fromInt32(std::optional<int32_t> value) {
    return value ? DatabaseValue(Storage(static_cast<int64_t>(*value))) : DatabaseValue();
}

DatabaseValue DatabaseValue::fromInt64(std::optional<int64_t> value) {
    return value ? DatabaseValue(Storage(*value)) : DatabaseValue();
}

DatabaseValue DatabaseValue::fromFloat(std::optional<float> value) {
    // Widened to double, so 0.1f is stored as 0.100000001490116..., not as 0.1.
    return value ? DatabaseValue(Storage(static_cast<double>(*value))) : DatabaseValue();
}

DatabaseValue DatabaseValue::fromFloat(std::optional<double> value) {
    return value ? DatabaseValue(Storage(*value)) : DatabaseValue();
}

DatabaseValue DatabaseValue::fromString(std::optional<std::string> value) {
    return value ? DatabaseValue(Storage(std::move(*value))) : DatabaseValue();
}

DatabaseValue DatabaseValue::fromBool(std::optional<bool> value) {
    // True is stored as 1 and false as 0, which boolean() reads back.
    return value ? DatabaseValue(Storage(static_cast<int64_t>(*value ? 1 : 0))) : DatabaseValue();
}

DatabaseValue DatabaseValue::fromDateAsUnixTime(std::optional<Date> value) {
    return value ? fromInt64(unixSeconds(*value)) : DatabaseValue();
}

std::optional<int64_t> DatabaseValue::number() const {
    if (const auto* n = std::get_if<int64_t>(&value_)) {
        return *n;
    }
    return std::nullopt;
}

std::optional<std::string> DatabaseValue::text() const& {
    if (const auto* t = std::get_if<std::string>(&value_)) {
        return *t;
    }
    return std::nullopt;
}

std::optional<std::string> DatabaseValue::text() && {
    if (auto* t = std::get_if<std::string>(&value_)) {
        return std::move(*t);
    }
    return std::nullopt;
}

std::optional<double> DatabaseValue::real() const {
    if (const auto* r = std::get_if<double>(&value_)) {
        return *r;
    }
    return std::nullopt;
}

std::optional<DatabaseValue::Date> DatabaseValue::date() const {
    if (const auto* n = std::get_if<int64_t>(&value_)) {
        // The integer goes through double, so 86400 gives one day after 1970, while magnitudes
        // above 2^53 lose whole seconds.
        return dateFromSecondsSince1970(static_cast<double>(*n));
    }
    return std::nullopt;
}

bool DatabaseValue::boolean(bool defaultValue) const {
    if (const auto* n = std::get_if<int64_t>(&value_)) {
        // A stored 2 reads as true, and 0 or -1 as false. A real 1.0 or a text "1" gives the
        // default.
        return *n >= 1;
    }
    return defaultValue;
}

}  // namespace korvane
