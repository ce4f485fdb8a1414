#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "KorvaneKit/insights/Calendar.h"
#include "KorvaneKit/support/Date.h"

namespace korvane {

// The date filter of a history search: a preset relative to the current day, or a custom
// range of whole days. It holds the preset or the range itself, never instants, so that
// "Today" means the day of each search, also after midnight.
class HistoryDateFilter {
  public:
    enum class Kind { today, yesterday, last7Days, last30Days, days };

    // The bounds a search receives, both inclusive; no end admits everything after the start.
    struct Interval {
        Date start;
        std::optional<Date> end;
        bool operator==(const Interval&) const = default;
    };

    static HistoryDateFilter today() { return HistoryDateFilter(Kind::today); }
    static HistoryDateFilter yesterday() { return HistoryDateFilter(Kind::yesterday); }
    static HistoryDateFilter last7Days() { return HistoryDateFilter(Kind::last7Days); }
    static HistoryDateFilter last30Days() { return HistoryDateFilter(Kind::last30Days); }
    // Every day from the day of the earlier instant through the day of the later one; the
    // two may come in either order and carry any time of day.
    static HistoryDateFilter days(Date from, Date through) {
        return HistoryDateFilter(Kind::days, from, through);
    }

    // Today, Yesterday, Last 7 Days, Last 30 Days.
    static const std::vector<HistoryDateFilter>& presets();

    Kind kind() const { return kind_; }
    // The instants of a custom range as given; the epoch for a preset.
    Date from() const { return from_; }
    Date through() const { return through_; }

    // The filter's bounds on the day of `now` in `calendar`. Days are calendar days, so local
    // midnight stays midnight across a daylight-saving change; where the calendar cannot move
    // by a day, the start of the current day (or of the range's day) stands in.
    Interval dateInterval(Date now, const Calendar& calendar) const;

    // "Today", "Yesterday", "Last 7 Days", "Last 30 Days", or for a custom range its days in
    // the default locale's abbreviated form, shared parts written once ("Mar 4 – 9, 2024").
    QString title(Date now, const Calendar& calendar) const;

    // Same case and, for a range, exactly the same instants.
    bool operator==(const HistoryDateFilter&) const = default;

  private:
    explicit HistoryDateFilter(Kind kind, Date from = {}, Date through = {})
        : kind_(kind), from_(from), through_(through) {}

    Kind kind_;
    Date from_;
    Date through_;
};

}  // namespace korvane
