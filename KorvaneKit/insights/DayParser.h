#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "KorvaneKit/insights/Calendar.h"
#include "KorvaneKit/support/Date.h"

namespace korvane {

// Turns the local day texts of the statistics queries ("2024-03-05") into the local midnight
// of that day in `calendar`, remembering each text it parsed. Lives for one reader call; not
// for sharing between threads.
class DayParser {
  public:
    explicit DayParser(Calendar calendar) : calendar_(std::move(calendar)) {}

    // The start of day year-month-day, from a text of three decimal integers joined by "-"
    // (empty pieces are ignored); none for any other text or a day the calendar cannot
    // represent. Failures are not remembered.
    std::optional<Date> date(const std::string& text);

    const Calendar& calendar() const { return calendar_; }
    const std::unordered_map<std::string, Date>& cache() const { return cache_; }

  private:
    Calendar calendar_;
    std::unordered_map<std::string, Date> cache_;
};

}  // namespace korvane
