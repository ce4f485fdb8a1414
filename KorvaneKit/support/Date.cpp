#include "KorvaneKit/support/Date.h"

#include <cmath>

namespace korvane {

bool fitsUnixSeconds(double seconds) {
    if (!std::isfinite(seconds)) {
        return false;
    }
    const double whole = std::trunc(seconds);
    // 2^63 is exactly representable; every double below it (and from -2^63 up) converts.
    return whole >= -9223372036854775808.0 && whole < 9223372036854775808.0;
}

std::optional<int64_t> unixSeconds(Date date) {
    const double seconds = secondsSince1970(date);
    if (!fitsUnixSeconds(seconds)) {
        return std::nullopt;
    }
    return static_cast<int64_t>(std::trunc(seconds));
}

}  // namespace korvane
