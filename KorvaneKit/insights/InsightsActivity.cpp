#include "KorvaneKit/insights/InsightsActivity.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <map>

namespace korvane {
namespace {

constexpr size_t maximumBuckets = 5000;

// Days and bucket starts are keyed by their instant; std::map keeps them in order.
using DayKey = double;
DayKey key(Date date) {
    return secondsSince1970(date);
}

// A count that garbage input cannot overflow.
int64_t unknownRuns(const HourSlot& slot) {
    const __int128 rest =
        static_cast<__int128>(slot.total) - slot.succeeded - slot.failed - slot.interrupted;
    return rest <= 0 ? 0 : rest > INT64_MAX ? INT64_MAX : static_cast<int64_t>(rest);
}

}  // namespace

int64_t ActivityBucket::count(CommandOutcome outcome) const {
    switch (outcome) {
        case CommandOutcome::succeeded:
            return succeeded;
        case CommandOutcome::failed:
            return failed;
        case CommandOutcome::interrupted:
            return interrupted;
        case CommandOutcome::unknown:
            return unknown;
    }
    return 0;
}

InsightsActivity InsightsActivity::make(const std::vector<HourSlot>& slots,
                                        std::optional<Date> start, std::optional<Date> end,
                                        CalendarComponent unit, Date now,
                                        const Calendar& calendar) {
    // 1. Runs per day, and the slots of each day.
    std::map<DayKey, int64_t> dayTotals;
    std::map<DayKey, std::vector<const HourSlot*>> dayGroups;
    for (const auto& slot : slots) {
        dayTotals[key(slot.day)] += slot.total;
        dayGroups[key(slot.day)].push_back(&slot);
    }

    // 2. Buckets and heat map. All time gathers the days before 1990 and after tomorrow, each
    // side into one bucket from its first day to the end of its last.
    const bool allTime = !start && !end;
    const std::optional<Date> earliest =
        allTime ? calendar.dateFromComponents(1990, 1, 1) : std::nullopt;
    const std::optional<Date> latest = allTime ? calendar.startOfDayByAdding(2, now) : std::nullopt;
    // Bounds as day keys, infinite on a side that gathers nothing.
    const DayKey gatheredBeforeKey =
        earliest ? key(*earliest) : -std::numeric_limits<DayKey>::infinity();
    const DayKey gatheredFromKey = latest ? key(*latest) : std::numeric_limits<DayKey>::infinity();
    const auto isGathered = [&](DayKey dayKey) {
        return dayKey < gatheredBeforeKey || dayKey >= gatheredFromKey;
    };
    std::array<int64_t, 7 * 24> heat{};
    std::map<DayKey, ActivityBucket> buckets;
    std::optional<ActivityBucket> gatheredBefore;
    std::optional<ActivityBucket> gatheredAfter;
    std::optional<DayKey> firstRegularDay;
    std::optional<DayKey> lastRegularDay;
    for (const auto& [dayKey, daySlots] : dayGroups) {
        const Date day = dateFromSecondsSince1970(dayKey);
        const int weekday = calendar.weekday(day);
        ActivityBucket* target = nullptr;
        if (isGathered(dayKey)) {
            auto& gathered = dayKey < gatheredBeforeKey ? gatheredBefore : gatheredAfter;
            const Date next = calendar.startOfDayByAdding(1, day).value_or(
                day + std::chrono::duration<double>(86400));
            if (!gathered) {
                gathered = ActivityBucket{day, next, 0, 0, 0, 0, true};
            }
            gathered->end = next;  // the days come in order
            target = &*gathered;
        } else if (const auto interval = calendar.dateInterval(unit, day)) {
            target = &buckets
                          .try_emplace(key(interval->start),
                                       ActivityBucket{interval->start, interval->end})
                          .first->second;
            firstRegularDay = firstRegularDay.value_or(dayKey);
            lastRegularDay = dayKey;
        } else {
            continue;
        }
        ActivityBucket& bucket = *target;
        for (const HourSlot* slot : daySlots) {
            if (slot->hour < 0 || slot->hour > 23) {
                continue;
            }
            heat[static_cast<size_t>((weekday - 1) * 24 + slot->hour)] += slot->total;
            bucket.succeeded += slot->succeeded;
            bucket.failed += slot->failed;
            bucket.interrupted += slot->interrupted;
            bucket.unknown += unknownRuns(*slot);
        }
    }

    // 3. The last day of the range.
    const Date today = calendar.startOfDay(now);
    const bool reachesToday = !end || *end > now;
    const Date rangeEnd =
        reachesToday ? today : calendar.startOfDay(*end - std::chrono::duration<double>(1));

    // 4., 5. The first day, and the active days. A run dated after the range's last day (a
    // clock set years ahead) still counts among the period's runs, but its day is not one of
    // the period's days: counted, it made "91 of 90" active days and could be named the
    // busiest. A range wholly in the future is its first day.
    std::optional<Date> firstDay;
    if (start) {
        firstDay = calendar.startOfDay(*start);
    } else if (!dayTotals.empty()) {
        firstDay = dateFromSecondsSince1970(dayTotals.begin()->first);
    }
    if (firstDay) {
        dayTotals.erase(dayTotals.upper_bound(key(std::max(*firstDay, rangeEnd))), dayTotals.end());
    }
    std::vector<Date> activeDays;
    activeDays.reserve(dayTotals.size());
    for (const auto& entry : dayTotals) {
        activeDays.push_back(dateFromSecondsSince1970(entry.first));
    }

    // 6. An empty bucket for every unit of the range without runs. All time (no bound either
    // way) reaches a run dated tomorrow, its gathered days stand apart; a period with an end
    // shows none after it.
    const Date lastBucketDay = allTime && lastRegularDay
                                   ? std::max(rangeEnd, dateFromSecondsSince1970(*lastRegularDay))
                                   : rangeEnd;
    if (const auto last = calendar.dateInterval(unit, lastBucketDay); last && end) {
        buckets.erase(buckets.upper_bound(key(last->start)), buckets.end());
    }
    // All time's units begin with its first run that is not gathered; with none, today's unit
    // stands between the gathered ones.
    const std::optional<Date> firstBucketDay =
        !allTime || !firstDay ? firstDay
        : firstRegularDay     ? std::optional(dateFromSecondsSince1970(*firstRegularDay))
                              : std::optional(rangeEnd);
    if (firstBucketDay) {
        const auto first = calendar.dateInterval(unit, *firstBucketDay);
        const auto last = calendar.dateInterval(unit, lastBucketDay);
        if (first && last && first->start <= last->start) {
            std::optional<Date> cursor = first->start;
            size_t positions = 0;
            while (cursor && *cursor <= last->start && positions < maximumBuckets) {
                const auto interval = calendar.dateInterval(unit, *cursor);
                if (interval) {
                    buckets.try_emplace(key(interval->start),
                                        ActivityBucket{interval->start, interval->end});
                }
                ++positions;
                // The next unit begins where this one ends; stepping from the interval keeps
                // the cursor on unit starts where a daylight-saving change skips a midnight.
                cursor = interval ? std::optional(interval->end)
                                  : calendar.dateByAdding(unit, 1, *cursor);
            }
        }
    }

    // 7. Longest run of consecutive active days.
    int64_t longestStreak = 0;
    int64_t run = 0;
    for (size_t i = 0; i < activeDays.size(); ++i) {
        const bool continues =
            i > 0 && calendar.startOfDayByAdding(1, activeDays[i - 1]) == activeDays[i];
        run = continues ? run + 1 : 1;
        longestStreak = std::max(longestStreak, run);
    }

    // 8. Current streak: back from today, or from yesterday while today has no runs yet.
    int64_t currentStreak = 0;
    if (reachesToday && !activeDays.empty()) {
        const auto isActive = [&](Date day) { return dayTotals.contains(key(day)); };
        std::optional<Date> cursor =
            isActive(today) ? std::optional(today) : calendar.startOfDayByAdding(-1, today);
        while (cursor && isActive(*cursor)) {
            ++currentStreak;
            cursor = calendar.startOfDayByAdding(-1, *cursor);
        }
    }

    // 9. Days in range.
    int64_t daysInRange = 0;
    if (firstDay) {
        const int64_t whole = calendar.daysBetween(*firstDay, rangeEnd).value_or(0);
        daysInRange = std::max<int64_t>(1, whole + 1);
    }

    // 10. Busiest day; the earlier one wins a tie.
    std::optional<Date> busiestDay;
    int64_t busiestDayCount = 0;
    for (const auto& [dayKey, total] : dayTotals) {
        if (!busiestDay || total > busiestDayCount) {
            busiestDay = dateFromSecondsSince1970(dayKey);
            busiestDayCount = total;
        }
    }

    // 11. The result.
    InsightsActivity activity;
    activity.unit = unit;
    activity.buckets.reserve(buckets.size() + 2);
    if (gatheredBefore) {
        activity.buckets.push_back(*gatheredBefore);
    }
    for (auto& entry : buckets) {
        activity.buckets.push_back(entry.second);
    }
    if (gatheredAfter) {
        activity.buckets.push_back(*gatheredAfter);
    }
    activity.heatmap.reserve(heat.size());
    for (int weekday = 1; weekday <= 7; ++weekday) {
        for (int hour = 0; hour < 24; ++hour) {
            activity.heatmap.push_back(
                {weekday, hour, heat[static_cast<size_t>((weekday - 1) * 24 + hour)]});
        }
    }
    activity.days.reserve(dayTotals.size());
    for (const auto& [dayKey, total] : dayTotals) {
        activity.days.push_back({dateFromSecondsSince1970(dayKey), total});
    }
    activity.firstDay = firstDay;
    activity.lastDay = firstDay ? std::optional(rangeEnd) : std::nullopt;
    activity.activeDays = static_cast<int64_t>(activeDays.size());
    activity.daysInRange = daysInRange;
    activity.longestStreak = longestStreak;
    activity.currentStreak = currentStreak;
    activity.busiestDay = busiestDay;
    activity.busiestDayCount = busiestDay ? busiestDayCount : 0;
    return activity;
}

InsightsActivity InsightsActivity::empty(CalendarComponent unit) {
    return make({}, std::nullopt, std::nullopt, unit, dateNow(), Calendar::current());
}

std::optional<Date> InsightsActivity::lastShownDay() const {
    if (!buckets.empty() && buckets.back().gathered && buckets.back().start >= lastDay) {
        // The start of the bucket's last day: a second before its end.
        return buckets.back().end - std::chrono::duration<double>(1);
    }
    return lastDay;
}

std::optional<HeatCell> InsightsActivity::peak() const {
    std::optional<HeatCell> best;
    for (const auto& cell : heatmap) {
        if (cell.count > 0 && (!best || cell.count > best->count)) {
            best = cell;
        }
    }
    return best;
}

}  // namespace korvane
