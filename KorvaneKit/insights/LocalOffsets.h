#pragma once

#include <array>
#include <cstdint>
#include <ctime>

namespace korvane {

// Local time as SQLite's 'localtime' modifier gives it for whole seconds in the years 1971 to
// 2037, where it takes the C library's offset at that very time; SQLite maps other years into
// that range first, so for those times only SQLite itself answers. The offset is asked of the
// C library once per hour: an hour whose two ends have the same offset has it throughout (no
// zone changes its offset twice within an hour).
class LocalOffsets {
  public:
    static constexpr int64_t firstOwnTime = 31'536'000;      // 1971-01-01
    static constexpr int64_t endOfOwnTimes = 2'145'916'800;  // 2038-01-01

    static bool covers(int64_t time) { return time >= firstOwnTime && time < endOfOwnTimes; }

    // The local time of `time` (one `covers`), in seconds as if it were UTC.
    int64_t localSeconds(int64_t time) {
        const int64_t hour = time / 3600;
        Hour& cached = hours_[static_cast<size_t>(hour) % hours_.size()];
        if (cached.hour != hour) {
            const int64_t first = offsetAt(hour * 3600);
            cached = {hour, first, first == offsetAt(hour * 3600 + 3599)};
        }
        return time + (cached.steady ? cached.offset : offsetAt(time));
    }

    // The local day of `time` (one `covers`), counted from 1970-01-01.
    int32_t dayOf(int64_t time) { return static_cast<int32_t>(localSeconds(time) / 86'400); }

  private:
    struct Hour {
        int64_t hour = -1;
        int64_t offset = 0;
        bool steady = false;
    };
    static int64_t offsetAt(int64_t time) {
        const auto seconds = static_cast<time_t>(time);
        struct tm local {};
        return localtime_r(&seconds, &local) == nullptr ? 0 : local.tm_gmtoff;
    }

    std::array<Hour, 4096> hours_{};
};

}  // namespace korvane
