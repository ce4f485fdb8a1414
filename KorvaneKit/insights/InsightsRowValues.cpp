/*
 * Converts single result cells to integers, doubles or dates for the row readers, never failing on
 * an unexpected cell kind.
 */
#include "KorvaneKit/insights/InsightsRowValues.h"

#include <cmath>
#include <limits>

namespace korvane::insightsRowValues {

int64_t integer(const DatabaseValue& value) {
    if (const auto number = value.number()) {
        return *number;
    }
    if (const auto real = value.real()) {
        // NaN compares false against both limits below, so without this check it would reach the
        // cast, whose result is undefined.
        if (std::isnan(*real)) {
            return 0;
        }
        // 2^63 is exact as a double; everything below it converts.
        if (*real >= 9223372036854775808.0) {
            return std::numeric_limits<int64_t>::max();
        }
        if (*real < -9223372036854775808.0) {
            return std::numeric_limits<int64_t>::min();
        }
        // Truncation toward zero: 2.9 reads as 2, -2.9 as -2.
        return static_cast<int64_t>(std::trunc(*real));
    }
    return 0;
}

double real(const DatabaseValue& value) {
    if (const auto number = value.number()) {
        return static_cast<double>(*number);
    }
    return value.real().value_or(0.0);
}

std::optional<Date> date(const DatabaseValue& value) {
    return value.date();
}

}  // namespace korvane::insightsRowValues
