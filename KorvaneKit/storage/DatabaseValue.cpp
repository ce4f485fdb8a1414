#include "KorvaneKit/storage/DatabaseValue.h"

#include <limits>

namespace korvane {

using std::chrono::system_clock;

std::optional<int64_t> unixSeconds(DatabaseValue::Date date) {
    // The clock counts in nanoseconds, so every representable date has whole seconds in range;
    // duration_cast truncates toward zero.
    return std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
}

DatabaseValue::Date dateFromUnixSeconds(int64_t seconds) {
    using Duration = system_clock::duration;
    constexpr int64_t ticksPerSecond = Duration::period::den / Duration::period::num;
    constexpr int64_t maximumSeconds = std::numeric_limits<Duration::rep>::max() / ticksPerSecond;
    constexpr int64_t minimumSeconds = std::numeric_limits<Duration::rep>::min() / ticksPerSecond;
    if (seconds > maximumSeconds) {
        return DatabaseValue::Date(Duration::max());
    }
    if (seconds < minimumSeconds) {
        return DatabaseValue::Date(Duration::min());
    }
    return DatabaseValue::Date(std::chrono::duration_cast<Duration>(std::chrono::seconds(seconds)));
}

DatabaseValue DatabaseValue::fromInt(std::optional<int64_t> value) { return fromInt64(value); }

DatabaseValue DatabaseValue::fromInt32(std::optional<int32_t> value) {
    return value ? DatabaseValue(Storage(static_cast<int64_t>(*value))) : DatabaseValue();
}

DatabaseValue DatabaseValue::fromInt64(std::optional<int64_t> value) {
    return value ? DatabaseValue(Storage(*value)) : DatabaseValue();
}

DatabaseValue DatabaseValue::fromFloat(std::optional<float> value) {
    return value ? DatabaseValue(Storage(static_cast<double>(*value))) : DatabaseValue();
}

DatabaseValue DatabaseValue::fromFloat(std::optional<double> value) {
    return value ? DatabaseValue(Storage(*value)) : DatabaseValue();
}

DatabaseValue DatabaseValue::fromString(std::optional<std::string> value) {
    return value ? DatabaseValue(Storage(std::move(*value))) : DatabaseValue();
}

DatabaseValue DatabaseValue::fromBool(std::optional<bool> value) {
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

std::optional<std::string> DatabaseValue::text() const {
    if (const auto* t = std::get_if<std::string>(&value_)) {
        return *t;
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
        return dateFromUnixSeconds(*n);
    }
    return std::nullopt;
}

bool DatabaseValue::boolean(bool defaultValue) const {
    if (const auto* n = std::get_if<int64_t>(&value_)) {
        return *n >= 1;
    }
    return defaultValue;
}

}  // namespace korvane
