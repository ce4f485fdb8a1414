/*
 * Lays out a week-by-hour activity grid. Weekday rows follow the calendar's display order with the
 * first weekday at the top, and hour columns are named from today's hours. Each cell's shade grows
 * with the square root of its share of the busiest cell. The plot rectangle given to setPlot lets
 * cell() turn a pointer position back into a cell. A cell passed to setHovered then fades the
 * other cells and replaces the peak in the subtitle.
 */
#include "Korvane/insights/HeatmapCardModel.h"

#include <algorithm>
#include <cmath>

#include "Korvane/insights/InsightsFormat.h"
#include "Korvane/insights/WeekdayOrder.h"

namespace korvane {

HeatmapCardModel::HeatmapCardModel(Calendar calendar, Date today)
    : calendar_(std::move(calendar)), today_(today), weekdays_(displayWeekdays(calendar_)) {}

void HeatmapCardModel::setActivity(std::optional<InsightsActivity> activity) {
    activity_ = std::move(activity);
    // Keeps the hovered cell in step with the new data by matching weekday and hour. If the new
    // heatmap lacks that cell, the old one stays.
    if (hovered_ && activity_) {
        // The hovered cell shows the new count of its weekday and hour.
        for (const HeatCell& cell : activity_->heatmap) {
            if (cell.id() == hovered_->id()) {
                hovered_ = cell;
            }
        }
    }
}

int HeatmapCardModel::row(int weekday) const {
    const auto found = std::find(weekdays_.begin(), weekdays_.end(), weekday);
    // An unknown weekday falls to row 0, the bottom row. The first display weekday is index 0 and
    // so row 6.
    return found == weekdays_.end() ? 0 : 6 - static_cast<int>(found - weekdays_.begin());
}

double HeatmapCardModel::maxCount() const {
    if (!activity_ || activity_->heatmap.empty()) {
        return 1;
    }
    int64_t largest = 0;
    for (const HeatCell& cell : activity_->heatmap) {
        largest = std::max(largest, cell.count);
    }
    return static_cast<double>(largest);
}

std::pair<QString, double> HeatmapCardModel::fill(const HeatCell& cell) const {
    if (cell.count < 1) {
        return {"secondary", 0.08};
    }
    // The square root lifts small counts. The opacity runs from just above 0.18 up to 1.0 at the
    // maximum; for example, 4 of 16 gives 0.5 × 0.82 + 0.18 = 0.59.
    return {"indigo", std::sqrt(static_cast<double>(cell.count) / maxCount()) * 0.82 + 0.18};
}

double HeatmapCardModel::cellOpacity(const HeatCell& cell) const {
    return !hovered_ || hovered_->id() == cell.id() ? 1.0 : 0.55;
}

Date HeatmapCardModel::dateForHour(int hour) const {
    // Hour 24 lands on the start of the next day, which hourRange uses as the end of the last
    // column.
    return calendar_.startOfDay(today_) + std::chrono::duration<double>(3600.0 * hour);
}

QString HeatmapCardModel::hourRange(int hour) const {
    const Date from = dateForHour(hour);
    const Date to = dateForHour(hour + 1);
    if (calendar_.startOfDay(from) != calendar_.startOfDay(to)) {
        // The last hour ends on the next day, where ICU would add both dates; only the hours
        // are wanted, joined the way ICU joins the hours of one day.
        return insights_format::dateWithSkeleton(from, "j") + QStringLiteral("\u2009–\u2009") +
               insights_format::dateWithSkeleton(to, "j");
    }
    return insights_format::intervalWithSkeleton(from, to, "j");
}

std::vector<std::pair<int, QString>> HeatmapCardModel::hourLabels() const {
    std::vector<std::pair<int, QString>> labels;
    for (const int hour : {0, 6, 12, 18}) {
        labels.emplace_back(hour, insights_format::dateWithSkeleton(dateForHour(hour), "j"));
    }
    return labels;
}

std::optional<QString> HeatmapCardModel::subtitle() const {
    if (hovered_) {
        return insights_format::weekdayName(hovered_->weekday, false) + ", " +
               hourRange(hovered_->hour) + ": " + insights_format::integer(hovered_->count);
    }
    const auto peak = activity_ ? activity_->peak() : std::nullopt;
    if (!peak) {
        return std::nullopt;
    }
    //: When You Work card subtitle; the first %1 is a weekday, the second an hour range like
    //: 9–10 AM
    return tr("Most active: %1, %2")
        .arg(insights_format::weekdayName(peak->weekday, false), hourRange(peak->hour));
}

void HeatmapCardModel::setPlot(QRectF plot) {
    mapping_.plot = plot;
}

std::optional<HeatCell> HeatmapCardModel::cell(QPointF pixel) const {
    const auto value = mapping_.toValue(pixel);
    if (!value || !activity_ || value->x() < 0 || value->x() >= 24 || value->y() < 0 ||
        value->y() >= 7) {
        return std::nullopt;
    }
    // Truncation maps any point inside a column or row, its gaps included, to that index; for
    // example, 10.7 across is hour 10.
    const int rowIndex = static_cast<int>(value->y());
    const int hour = static_cast<int>(value->x());
    const auto weekday = std::find_if(weekdays_.begin(), weekdays_.end(),
                                      [&](int day) { return row(day) == rowIndex; });
    if (weekday == weekdays_.end()) {
        return std::nullopt;
    }
    // A weekday and hour missing from the heatmap gives none, even inside the plot.
    for (const HeatCell& cell : activity_->heatmap) {
        if (cell.weekday == *weekday && cell.hour == hour) {
            return cell;
        }
    }
    return std::nullopt;
}

}  // namespace korvane
