#pragma once

#include <QString>
#include <array>

#include "KorvaneKit/support/Date.h"
#include "KorvaneQtSupport/Clock.h"

namespace korvane {

// The recent time ranges whose logs can be exported, in the order the picker lists them.
enum class LogExportRange { lastTenMinutes, lastHour, lastDay };

inline constexpr std::array<LogExportRange, 3> allLogExportRanges = {
    LogExportRange::lastTenMinutes, LogExportRange::lastHour, LogExportRange::lastDay};

// The translated title of `range`: "Last 10 Minutes", "Last Hour", "Last 24 Hours".
QString title(LogExportRange range);

// How far back `range` reaches, in seconds: 600, 3600 or 86400.
double timeInterval(LogExportRange range);

// The start of an export of `range` made at `now`.
Date exportStart(LogExportRange range, Clock::WallTime now);

}  // namespace korvane
