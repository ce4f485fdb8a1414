#pragma once

#include <array>

#include "KorvaneKit/insights/Calendar.h"

namespace korvane {

// The calendar's first weekday (1 = Sunday ... 7 = Saturday), read from the week that holds
// the start of 1970; Sunday when the calendar cannot tell.
int firstWeekday(const Calendar& calendar);

// The seven weekday numbers in display order, the calendar's first weekday first: entry i is
// ((first weekday − 1 + i) mod 7) + 1.
std::array<int, 7> displayWeekdays(const Calendar& calendar);

}  // namespace korvane
