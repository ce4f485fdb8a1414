#pragma once

#include <QElapsedTimer>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace korvane::bench {

// How many runs a benchmark makes: KORVANE_BENCH_RUNS (see scripts/bench), else `fallback`,
// kept within `lowest` and `highest`.
inline int benchRuns(int fallback, int lowest, int highest) {
    const char* text = std::getenv("KORVANE_BENCH_RUNS");
    return std::clamp(text ? std::atoi(text) : fallback, lowest, highest);
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

inline double elapsedMs(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

}  // namespace korvane::bench
