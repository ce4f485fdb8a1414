#include "Korvane/insights/WeekdayOrder.h"

namespace korvane {

int firstWeekday(const Calendar& calendar) {
    // Noon keeps the probe inside its day in every zone.
    const auto week =
        calendar.dateInterval(CalendarComponent::weekOfYear, dateFromSecondsSince1970(43200));
    return week ? calendar.weekday(week->start) : 1;
}

std::array<int, 7> displayWeekdays(const Calendar& calendar) {
    const int first = firstWeekday(calendar);
    std::array<int, 7> order{};
    for (int index = 0; index < 7; ++index) {
        order[static_cast<size_t>(index)] = ((first - 1 + index) % 7) + 1;
    }
    return order;
}

}  // namespace korvane
