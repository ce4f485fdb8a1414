/*
 * Derives what the Activity card draws from an optional InsightsActivity: the count axis, which
 * buckets get date labels, label and tooltip text, the outcome legend and the selection's opacity.
 * Every query only reads activity_ and selectedDate_, so setActivity and setSelectedDate may be
 * called in any order. Queries that read the activity return empty results while none is loaded.
 */
#include "Korvane/insights/ActivityCardModel.h"

#include <algorithm>
#include <climits>

#include "Korvane/insights/InsightsFormat.h"

namespace korvane {

namespace {

// The bucket's last day is the second before its end; a bucket that ends where it starts
// names its start twice.
Date lastSecond(const ActivityBucket& bucket) {
    // One second before the end is the last instant still inside the half-open [start, end); max
    // keeps it from falling before the start.
    return std::max(bucket.start, bucket.end - std::chrono::duration<double>(1));
}

}  // namespace

void ActivityCardModel::setActivity(std::optional<InsightsActivity> activity) {
    activity_ = std::move(activity);
}

ActivityCardModel::CountScale ActivityCardModel::countScale() const {
    // Starting at 1 keeps the axis one step tall even when every bucket is empty.
    int64_t largest = 1;
    if (activity_) {
        for (const ActivityBucket& bucket : activity_->buckets) {
            largest = std::max(largest, bucket.total());
        }
    }
    // Ceiling division: a largest total of 7 needs 4 steps of 2.
    const auto steps = [largest](int64_t step) { return largest / step + (largest % step != 0); };
    // Tries steps 1, 2, 5, 10, 20, 50… and keeps the first that needs at most maximumCountSteps.
    // With a largest total of 23: step 1 needs 23, step 2 needs 12, and step 5 needs 5, so the
    // scale is top 25, step 5. Once power passes INT64_MAX / 100 the current step is taken
    // whatever its count, so power is never multiplied out of range.
    for (int64_t power = 1;; power *= 10) {
        for (const int64_t factor : {1, 2, 5}) {
            const int64_t step = factor * power;
            if (steps(step) <= maximumCountSteps || power > INT64_MAX / 100) {
                return {steps(step) * step, step};
            }
        }
    }
}

std::vector<size_t> ActivityCardModel::labelledBuckets(int room) const {
    std::vector<size_t> indexes;
    if (!activity_ || activity_->buckets.empty()) {
        return indexes;
    }
    const size_t count = activity_->buckets.size();
    // A room below 1 counts as 1, and there are never more labels than buckets.
    const size_t labels = std::min(count, static_cast<size_t>(std::max(room, 1)));
    // A single label names the newest bucket.
    if (labels == 1) {
        return {count - 1};
    }
    // With 10 buckets and 4 labels the rounded indexes are 0, 3, 6 and 9.
    for (size_t label = 0; label < labels; ++label) {
        // Rounded to the nearest bucket, so the gaps differ by one bucket at most.
        const size_t index = (label * (count - 1) * 2 + (labels - 1)) / ((labels - 1) * 2);
        if (indexes.empty() || indexes.back() != index) {
            indexes.push_back(index);
        }
    }
    return indexes;
}

QString ActivityCardModel::dateLabel(size_t index) const {
    if (!activity_ || index >= activity_->buckets.size()) {
        return {};
    }
    const ActivityBucket& bucket = activity_->buckets[index];
    // Month labels carry the year; day and week labels leave it out.
    const char* skeleton = activity_->unit == CalendarComponent::month ? "yMMM" : "MMMd";
    if (bucket.gathered) {
        // Runs of years apart stand in this one bar: its label names their range, years
        // included.
        return insights_format::intervalWithSkeleton(
            bucket.start, lastSecond(bucket),
            activity_->unit == CalendarComponent::month ? "yMMM" : "yMMMd");
    }
    Date start = bucket.start;
    // Only the first bucket is clamped to the period's first day; later buckets always show their
    // own start.
    if (index == 0 && activity_->firstDay && *activity_->firstDay > start) {
        start = *activity_->firstDay;
    }
    return insights_format::dateWithSkeleton(start, skeleton);
}

std::vector<CommandOutcome> ActivityCardModel::outcomes() const {
    std::vector<CommandOutcome> outcomes = {CommandOutcome::succeeded, CommandOutcome::failed,
                                            CommandOutcome::interrupted};
    // The "No exit code" outcome joins the legend only when at least one bucket has such a run.
    if (activity_ &&
        std::any_of(activity_->buckets.begin(), activity_->buckets.end(),
                    [](const ActivityBucket& bucket) { return bucket.unknown >= 1; })) {
        outcomes.push_back(CommandOutcome::unknown);
    }
    return outcomes;
}

QString ActivityCardModel::title(CommandOutcome outcome) {
    switch (outcome) {
        case CommandOutcome::succeeded:
            return tr("Succeeded");
        case CommandOutcome::failed:
            return tr("Failed");
        case CommandOutcome::interrupted:
            return tr("Interrupted");
        case CommandOutcome::unknown:
            return tr("No exit code");
    }
    return {};
}

// Returns the name of a colour role, not a colour.
QString ActivityCardModel::colourRole(CommandOutcome outcome) {
    switch (outcome) {
        case CommandOutcome::succeeded:
            return "accent";
        case CommandOutcome::failed:
            return "failure";
        case CommandOutcome::interrupted:
            return "warning";
        case CommandOutcome::unknown:
            return "gray";
    }
    return {};
}

std::optional<QString> ActivityCardModel::subtitle() const {
    if (!activity_ || !activity_->busiestDay) {
        return std::nullopt;
    }
    //: Activity card subtitle; the first %1 is the date, the second the number of commands
    //: run that day
    return tr("Busiest day: %1 · %2")
        .arg(insights_format::date(*activity_->busiestDay),
             insights_format::integer(activity_->busiestDayCount));
}

std::optional<size_t> ActivityCardModel::selectedBucket() const {
    if (!activity_ || !selectedDate_) {
        return std::nullopt;
    }
    const auto& buckets = activity_->buckets;
    // A linear search over the half-open ranges; a date in no bucket gives none.
    for (size_t index = 0; index < buckets.size(); ++index) {
        if (buckets[index].start <= *selectedDate_ && buckets[index].end > *selectedDate_) {
            return index;
        }
    }
    return std::nullopt;
}

double ActivityCardModel::barOpacity(size_t index) const {
    const auto selected = selectedBucket();
    // A selected bucket implies a loaded activity, so dereferencing activity_ here is guarded by
    // `selected`. Buckets are compared by start, not by index.
    return !selected || activity_->buckets[*selected].start == activity_->buckets[index].start
               ? 1.0
               : 0.45;
}

QString ActivityCardModel::tooltipTitle(size_t index) const {
    if (!activity_ || index >= activity_->buckets.size()) {
        return {};
    }
    const ActivityBucket& bucket = activity_->buckets[index];
    if (bucket.gathered) {
        return insights_format::intervalWithSkeleton(bucket.start, lastSecond(bucket), "yMMMd");
    }
    // Day and month buckets name one date; week and any other unit name their first and last day.
    switch (activity_->unit) {
        case CalendarComponent::month:
            return insights_format::dateWithSkeleton(bucket.start, "yMMMM");
        case CalendarComponent::day:
            return insights_format::dateWithSkeleton(bucket.start, "MMMEd");
        default: {
            return insights_format::intervalWithSkeleton(bucket.start, lastSecond(bucket), "MMMd");
        }
    }
}

std::vector<std::pair<CommandOutcome, QString>> ActivityCardModel::tooltipRows(size_t index) const {
    std::vector<std::pair<CommandOutcome, QString>> rows;
    if (!activity_ || index >= activity_->buckets.size()) {
        return rows;
    }
    // The rows follow outcomes(), so once any bucket has a run without an exit code, every
    // bucket's tooltip shows that row, zero included.
    for (const CommandOutcome outcome : outcomes()) {
        rows.emplace_back(outcome,
                          insights_format::integer(activity_->buckets[index].count(outcome)));
    }
    return rows;
}

}  // namespace korvane
