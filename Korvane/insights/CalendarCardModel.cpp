/*
 * Lays the activity's days out as a grid of week columns and weekday rows in the model's calendar,
 * then answers the card's drawing and hit-testing questions from that grid. setActivity rebuilds
 * grid_, the positions_ index from (column, row) to cell and the mapping's width, and clears the
 * hover. setPlot places the mapping in pixels, and cell() goes back from a pixel through the
 * mapping and positions_ to a day.
 */
#include "Korvane/insights/CalendarCardModel.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "Korvane/insights/InsightsFormat.h"
#include "Korvane/insights/WeekdayOrder.h"

namespace korvane {

CalendarCardModel::CalendarCardModel(Calendar calendar)
    : calendar_(std::move(calendar)), weekdays_(displayWeekdays(calendar_)) {}

void CalendarCardModel::setActivity(std::optional<InsightsActivity> activity) {
    activity_ = std::move(activity);
    grid_ = activity_ ? grid(*activity_) : Grid{};
    positions_.clear();
    for (size_t index = 0; index < grid_.cells.size(); ++index) {
        const Cell& cell = grid_.cells[index];
        // Rows run 0 to 6, so column × 7 + row is unique per square.
        positions_.emplace(cell.column * 7 + cell.row, index);
    }
    // xMax follows the new column count, so a plot set earlier maps the new grid at once.
    mapping_.xMax = drawnColumns();
    // The hovered day may not exist in the new grid.
    hovered_.reset();
}

CalendarCardModel::Grid CalendarCardModel::grid(const InsightsActivity& activity) const {
    Grid grid;
    if (!activity.firstDay || !activity.lastDay) {
        return grid;
    }
    // Columns count from the start of the week that holds the first day, so column 0 may begin
    // before the period does.
    const auto week = calendar_.dateInterval(CalendarComponent::weekOfYear, *activity.firstDay);
    if (!week) {
        return grid;
    }
    // Keyed by the local day, so a day listed at a slightly different instant still counts.
    std::map<double, int64_t> counts;
    // Counts are summed, so two entries on the same local day add up.
    for (const DayCount& day : activity.days) {
        counts[secondsSince1970(calendar_.startOfDay(day.day))] += day.count;
    }
    std::optional<Date> current = *activity.firstDay;
    while (current && *current <= *activity.lastDay) {
        // At most maximumCells (400) squares, about 57 weeks; any later days are left out.
        if (grid.cells.size() >= maximumCells) {
            break;
        }
        // Whole calendar days, so a week with a daylight-saving change keeps its seven days.
        const auto days = calendar_.daysBetween(week->start, *current);
        // With a week starting on Sunday and a first day on Wednesday, the next Sunday is 7 days
        // from the week's start and lands in column 1. A failed count puts the day in column 0.
        const int column = days ? static_cast<int>(*days / 7) : 0;
        const auto weekday =
            std::find(weekdays_.begin(), weekdays_.end(), calendar_.weekday(*current));
        // A weekday missing from the display order lands on row 0.
        const int row =
            weekday == weekdays_.end() ? 0 : static_cast<int>(weekday - weekdays_.begin());
        const auto found = counts.find(secondsSince1970(calendar_.startOfDay(*current)));
        const int64_t count = found == counts.end() ? 0 : found->second;
        grid.cells.push_back({*current, column, row, count});
        grid.maximum = std::max(grid.maximum, count);
        const auto month = calendar_.dateInterval(CalendarComponent::month, *current);
        // A day that starts a month puts that month's label at its column.
        if (month && calendar_.startOfDay(month->start) == calendar_.startOfDay(*current)) {
            grid.months.push_back({column, *current});
        }
        // A date that cannot be advanced ends the loop.
        current = calendar_.startOfDayByAdding(1, *current);
    }
    grid.columns = grid.cells.empty() ? 1 : grid.cells.back().column + 1;
    // When no month starts in the period, or the first one starts three or more columns in, column
    // 0 is labelled with the first day's month. A period from Jan 10 whose February starts in
    // column 4 gets a January label at 0.
    if (grid.months.empty() || grid.months.front().column >= 3) {
        grid.months.insert(grid.months.begin(), {0, *activity.firstDay});
    }
    return grid;
}

QString CalendarCardModel::subtitle() const {
    if (!hovered_) {
        return tr("Commands per day");
    }
    return insights_format::dateWithSkeleton(hovered_->day, "yMMMEd") + ": " +
           insights_format::integer(hovered_->count);
}

std::pair<QString, double> CalendarCardModel::fill(const Cell& cell) const {
    // Days without commands get a faint gray square.
    if (cell.count < 1) {
        return {"secondary", 0.1};
    }
    // The square root lifts small counts: 25 of a maximum of 100 gives 0.5 × 0.8 + 0.2 = 0.6, and
    // the busiest day gives 1.0.
    return {"success",
            std::sqrt(static_cast<double>(cell.count) / static_cast<double>(grid_.maximum)) * 0.8 +
                0.2};
}

std::vector<std::pair<QString, double>> CalendarCardModel::legendSwatches() {
    std::vector<std::pair<QString, double>> swatches = {{"secondary", 0.1}};
    for (const double level : {0.25, 0.5, 0.75, 1.0}) {
        // Each level matches fill() at the square root of count over maximum, so the 0.5 swatch
        // looks like a day with a quarter of the busiest day's count.
        swatches.emplace_back("success", level * 0.8 + 0.2);
    }
    return swatches;
}

double CalendarCardModel::cellOpacity(const Cell& cell) const {
    return !hovered_ || hovered_->day == cell.day ? 1.0 : 0.6;
}

std::vector<std::pair<int, QString>> CalendarCardModel::monthLabels() const {
    std::vector<std::pair<int, QString>> labels;
    for (const MonthLabel& month : grid_.months) {
        // The first label of a column names it.
        if (labels.empty() || labels.back().first != month.column) {
            labels.emplace_back(month.column, insights_format::dateWithSkeleton(month.date, "MMM"));
        }
    }
    return labels;
}

std::vector<std::pair<int, QString>> CalendarCardModel::weekdayLabels() const {
    std::vector<std::pair<int, QString>> labels;
    // Only every other weekday is named, leaving room between labels.
    for (const int row : {1, 3, 5}) {
        labels.emplace_back(
            row, insights_format::weekdayName(weekdays_[static_cast<size_t>(row)], true));
    }
    return labels;
}

int CalendarCardModel::chartWidth(int available) const {
    if (fits(available)) {
        return std::min(available, maximumWidth());
    }
    // Each column gets a twentieth of the room beside the labels: with 336 pixels and 53 columns a
    // column is 15 pixels wide and the chart 795 + 36 = 831.
    const double column = static_cast<double>(available - labelWidth) / scrolledColumns;
    return static_cast<int>(std::ceil(column * drawnColumns())) + labelWidth;
}

int CalendarCardModel::initialScroll(int available) const {
    // Scrolls to the right end, where the newest weeks are; 0 when the chart fits.
    return std::max(0, chartWidth(available) - available);
}

void CalendarCardModel::setPlot(QRectF plot) {
    mapping_.plot = plot;
    mapping_.xMax = drawnColumns();
}

std::optional<CalendarCardModel::Cell> CalendarCardModel::cell(QPointF pixel) const {
    const auto value = mapping_.toValue(pixel);
    // Points outside the plot, left of column 0 or outside the seven rows hit nothing.
    if (!value || value->x() < 0 || value->y() < 0 || value->y() >= 7) {
        return std::nullopt;
    }
    // Values rise upwards while row 0 is on top, so 6 − y flips them: a point at x 4.7, y 6.3 is
    // column 4, row 0, key 28.
    const int key = static_cast<int>(value->x()) * 7 + 6 - static_cast<int>(value->y());
    const auto found = positions_.find(key);
    // Squares before the first day or after the last have no cell and give none.
    return found == positions_.end() ? std::nullopt
                                     : std::optional<Cell>(grid_.cells[found->second]);
}

}  // namespace korvane
