#pragma once

#include <QCoreApplication>
#include <QString>
#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Korvane/insights/PlotMapping.h"
#include "KorvaneKit/insights/InsightsActivity.h"

namespace korvane {

// The Calendar card: one square per day of the period, one column per week and one row per
// weekday (the calendar's first weekday on top), greener with the day's commands.
class CalendarCardModel {
    Q_DECLARE_TR_FUNCTIONS(CalendarCardModel)

  public:
    static constexpr size_t maximumCells = 400;
    // Pixels of the weekday labels before the first column.
    static constexpr int labelWidth = 36;
    static constexpr int minimumColumnWidth = 10;
    static constexpr int maximumColumnWidth = 18;
    // Week columns in view when the calendar scrolls.
    static constexpr int scrolledColumns = 20;

    struct Cell {
        Date day;
        int column = 0;
        int row = 0;  // 0 = the calendar's first weekday
        int64_t count = 0;

        bool operator==(const Cell&) const = default;
    };
    struct MonthLabel {
        int column = 0;
        Date date;

        bool operator==(const MonthLabel&) const = default;
    };
    struct Grid {
        std::vector<Cell> cells;
        int columns = 0;
        std::vector<MonthLabel> months;
        int64_t maximum = 1;
    };

    explicit CalendarCardModel(Calendar calendar);

    void setActivity(std::optional<InsightsActivity> activity);
    const std::optional<InsightsActivity>& activity() const { return activity_; }
    bool isLoaded() const { return activity_.has_value(); }
    // No dated runs, or no day of the period to draw (a year wholly in the future, whose
    // runs lie after today).
    bool isEmpty() const {
        return activity_ && (activity_->activeDays == 0 || grid_.cells.empty());
    }

    std::array<int, 7> weekdays() const { return weekdays_; }
    // The laid-out days of the activity (at most 400), in the model's calendar.
    Grid grid(const InsightsActivity& activity) const;
    const Grid& grid() const { return grid_; }

    // "Commands per day", or "Mon, Jan 5, 2026: 12" for the hovered day.
    QString subtitle() const;
    // The fill of a day: the colour role and its opacity.
    std::pair<QString, double> fill(const Cell& cell) const;
    // The five legend swatches from "Less" to "More": colour role and opacity.
    static std::vector<std::pair<QString, double>> legendSwatches();
    // 1 for the hovered day or while nothing is hovered, else 0.6.
    double cellOpacity(const Cell& cell) const;
    // The abbreviated month names along the bottom, by column.
    std::vector<std::pair<int, QString>> monthLabels() const;
    // The short names of the second, fourth and sixth weekday of the display order, by row.
    std::vector<std::pair<int, QString>> weekdayLabels() const;

    // The columns of the grid, at least 1.
    int drawnColumns() const { return std::max(grid_.columns, 1); }
    int minimumWidth() const { return minimumColumnWidth * drawnColumns() + labelWidth; }
    int maximumWidth() const { return maximumColumnWidth * drawnColumns() + labelWidth; }
    // Whether the whole calendar fits `available` pixels; otherwise it scrolls.
    bool fits(int available) const { return available >= minimumWidth(); }
    // The calendar's width in `available` pixels: between its minimum and maximum when it
    // fits, else wide enough to show twenty weeks in `available`.
    int chartWidth(int available) const;
    // The scroll position that shows the newest weeks, 0 when there are fewer than 20.
    int initialScroll(int available) const;

    // The plot's place in the widget; the values run 0..columns across and 0..7 up.
    void setPlot(QRectF plot);
    const PlotMapping& mapping() const { return mapping_; }
    // The day whose week column and weekday row hold `pixel` (gaps included).
    std::optional<Cell> cell(QPointF pixel) const;

    void setHovered(std::optional<Cell> cell) { hovered_ = std::move(cell); }
    const std::optional<Cell>& hovered() const { return hovered_; }

  private:
    Calendar calendar_;
    std::array<int, 7> weekdays_{};
    std::optional<InsightsActivity> activity_;
    Grid grid_;
    std::unordered_map<int, size_t> positions_;  // column × 7 + row -> index in cells
    std::optional<Cell> hovered_;
    PlotMapping mapping_{QRectF(), 0, 1, 0, 7};
};

}  // namespace korvane
