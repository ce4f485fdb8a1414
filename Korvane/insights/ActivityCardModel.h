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
    explicit ActivityCardModel(std::optional<InsightsActivity> activity = std::nullopt)
        : activity_(std::move(activity)) {}

    void setActivity(std::optional<InsightsActivity> activity) { activity_ = std::move(activity); }
    const std::optional<InsightsActivity>& activity() const { return activity_; }

    bool isLoaded() const { return activity_.has_value(); }
    bool isEmpty() const { return activity_ && activity_->activeDays == 0; }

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

    // The tooltip's title for bucket `index`: the month and year, the weekday and day, or the
    // first and last day of a week.
    QString tooltipTitle(size_t index) const;
    // The tooltip's rows: every outcome with the bucket's count, zeros included.
    std::vector<std::pair<CommandOutcome, QString>> tooltipRows(size_t index) const;

  private:
    std::optional<InsightsActivity> activity_;
    std::optional<Date> selectedDate_;
};

}  // namespace korvane
