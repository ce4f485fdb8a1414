#pragma once

#include <cstdint>
#include <string>

#include "KorvaneKit/insights/Calendar.h"
#include "KorvaneKit/support/Date.h"

// The numbers and weekday letters of the widget, formatted by ICU in the user's locale (the
// process's default locale), as UTF-8.
namespace korvane::widgetformat {

// A whole number with the locale's grouping separators: "123,456".
std::string count(int64_t value);
// A share (0.94) as a percentage without fraction digits: "94%".
std::string percent(double share);
// The narrow name of the weekday of `day` in `calendar`'s zone: "M" for a Monday in English.
std::string narrowWeekday(Date day, const Calendar& calendar);

}  // namespace korvane::widgetformat
