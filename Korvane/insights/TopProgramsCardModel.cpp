/*
 * Derives the Top Programs card's texts from its optional trends and period total: the subtitle
 * follows the trends' bucket unit, shares divide each program's commands by a base of at least
 * one, and the range labels the first and last buckets, dropping the year from month labels when
 * all buckets share one.
 */
#include "Korvane/insights/TopProgramsCardModel.h"

#include <algorithm>
#include <set>

#include "Korvane/insights/InsightsFormat.h"

namespace korvane {

std::optional<QString> TopProgramsCardModel::subtitle() const {
    if (!trends_) {
        return std::nullopt;
    }
    switch (trends_->unit) {
        case CalendarComponent::day:
            return tr("Most-used programs and their use per day");
        case CalendarComponent::weekOfYear:
            return tr("Most-used programs and their use per week");
        case CalendarComponent::month:
            return tr("Most-used programs and their use per month");
        case CalendarComponent::year:
            return tr("Most-used programs and their use per year");
    }
    // Reached only for a unit outside the four handled, which then gets no subtitle.
    return std::nullopt;
}

double TopProgramsCardModel::shareBase() const {
    int64_t base = 0;
    if (totalCommands_) {
        base = *totalCommands_;
    } else if (trends_) {
        for (const auto& program : trends_->programs) {
            base += program.total;
        }
    }
    // A known period total wins even when it is 0; the floor of 1 then keeps share() from dividing
    // by zero.
    return static_cast<double>(std::max<int64_t>(base, 1));
}

QString TopProgramsCardModel::share(const ProgramTrends::Program& program) const {
    return insights_format::percent(static_cast<double>(program.total) / shareBase());
}

bool TopProgramsCardModel::singleYear() const {
    std::set<int64_t> years;
    if (trends_) {
        for (const Date bucket : trends_->buckets) {
            const auto year = calendar_.dateInterval(CalendarComponent::year, bucket);
            // Each bucket is keyed by the start of its calendar year; a bucket whose year cannot
            // be found counts under 0, so it can split an otherwise single year.
            years.insert(year ? static_cast<int64_t>(secondsSince1970(year->start)) : 0);
        }
    }
    // No trends or no buckets also count as a single year.
    return years.size() < 2;
}

QString TopProgramsCardModel::trendLabel(Date bucket, bool singleYear) const {
    const CalendarComponent unit = trends_ ? trends_->unit : CalendarComponent::day;
    switch (unit) {
        case CalendarComponent::year:
            return insights_format::dateWithSkeleton(bucket, "y");
        case CalendarComponent::month:
            return insights_format::dateWithSkeleton(bucket, singleYear ? "MMM" : "yMMM");
        default:
            return insights_format::dateWithSkeleton(bucket, "MMMd");
    }
}

std::pair<std::optional<QString>, std::optional<QString>> TopProgramsCardModel::trendRange() const {
    if (!trends_ || trends_->buckets.empty()) {
        return {};
    }
    const bool single = singleYear();
    const auto& buckets = trends_->buckets;
    std::optional<QString> last;
    // A single bucket yields only the first label.
    if (buckets.size() >= 2) {
        last = trendLabel(buckets.back(), single);
    }
    return {trendLabel(buckets.front(), single), last};
}

}  // namespace korvane
