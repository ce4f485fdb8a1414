#pragma once

#include <QCoreApplication>
#include <QString>
#include <optional>
#include <vector>

#include "KorvaneKit/insights/InsightsActivity.h"

namespace korvane {

// The Activity card: one bar per bucket of the period, stacked by outcome, the busiest day
// in the subtitle, and the per-outcome counts of the bucket under the pointer.
class ActivityCardModel {
    Q_DECLARE_TR_FUNCTIONS(ActivityCardModel)

  public:
    // The whole-number scale of the count axis: from 0 to `top` in steps of `step`.
    struct CountScale {
        int64_t top = 1;
        int64_t step = 1;
        bool operator==(const CountScale&) const = default;
    };
    // At most this many steps on the count axis.
    static constexpr int64_t maximumCountSteps = 5;

    explicit ActivityCardModel(std::optional<InsightsActivity> activity = std::nullopt) {
        setActivity(std::move(activity));
    }

    // The buckets as the activity has them: all time's runs dated before 1990 or after
    // tomorrow stand gathered in a first and a last bucket.
    void setActivity(std::optional<InsightsActivity> activity);
    const std::optional<InsightsActivity>& activity() const { return activity_; }

    bool isLoaded() const { return activity_.has_value(); }
    // No dated runs, or none in a bucket of the period (a period wholly in the future).
    bool isEmpty() const {
        return activity_ && (activity_->activeDays == 0 || activity_->buckets.empty());
    }

    // The count axis: the largest bucket total (at least 1) rounded up to whole steps of 1, 2
    // or 5 times a power of ten, at most `maximumCountSteps` of them, so that every tick is a
    // whole number and no label repeats.
    CountScale countScale() const;

    // The buckets that carry a date label when `room` labels fit under the bars: the first,
    // the last and evenly between, each at most once, in order.
    std::vector<size_t> labelledBuckets(int room) const;
    // The date label under bucket `index`: "Jan 5" for days and weeks, "Feb 2026" for months.
    // The first bucket names the period's first day where the bucket starts before it (the
    // week that holds the first of January starts in December). A gathered bucket names the
    // range of its days: "Jan 2100 – Mar 9000".
    QString dateLabel(size_t index) const;

    // Succeeded, failed, interrupted, and "No exit code" when some bucket has such runs.
    std::vector<CommandOutcome> outcomes() const;
    // The legend text and colour role of an outcome.
    static QString title(CommandOutcome outcome);
    static QString colourRole(CommandOutcome outcome);

    // "Busiest day: Jun 20, 2024 · 1,234"; none without a busiest day.
    std::optional<QString> subtitle() const;

    void setSelectedDate(std::optional<Date> date) { selectedDate_ = date; }
    std::optional<Date> selectedDate() const { return selectedDate_; }
    // The index of the bucket whose [start, end) holds the selected date.
    std::optional<size_t> selectedBucket() const;
    // The opacity of the bars of bucket `index`: 0.45 while another bucket is selected.
    double barOpacity(size_t index) const;

    // The tooltip's title for bucket `index`: the month and year, the weekday and day, the
    // first and last day of a week, or the first and last day of a gathered bucket.
    QString tooltipTitle(size_t index) const;
    // The tooltip's rows: every outcome with the bucket's count, zeros included.
    std::vector<std::pair<CommandOutcome, QString>> tooltipRows(size_t index) const;

  private:
    std::optional<InsightsActivity> activity_;
    std::optional<Date> selectedDate_;
};

}  // namespace korvane
