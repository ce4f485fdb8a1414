#pragma once

#include <QCoreApplication>
#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "Korvane/insights/PlotMapping.h"
#include "KorvaneKit/insights/InsightsActivity.h"

namespace korvane {

// The "When You Work" card: seven weekday rows (the calendar's first weekday on top) by 24
// hour columns, each cell darker with its commands; the subtitle names the busiest cell, or
// the cell under the pointer.
class HeatmapCardModel {
    Q_DECLARE_TR_FUNCTIONS(HeatmapCardModel)

  public:
    // `today`: any instant of the day whose hours name the hour columns.
    HeatmapCardModel(Calendar calendar, Date today);

    void setActivity(std::optional<InsightsActivity> activity);
    const std::optional<InsightsActivity>& activity() const { return activity_; }
    bool isLoaded() const { return activity_.has_value(); }
    bool isEmpty() const { return !activity_ || !activity_->peak(); }

    std::array<int, 7> weekdays() const { return weekdays_; }
    // 6 for the first weekday of the display order (the top row) down to 0.
    int row(int weekday) const;
    // The largest count of a cell; 1 without cells.
    double maxCount() const;

    // Fill of a cell: the colour role and its opacity (faint "secondary" for an empty cell).
    std::pair<QString, double> fill(const HeatCell& cell) const;
    // 1 for the hovered cell or while nothing is hovered, else 0.55.
    double cellOpacity(const HeatCell& cell) const;

    // "Most active: Tuesday, 10 – 11 AM" for the peak, or "Tuesday, 10 – 11 AM: 12" for the
    // hovered cell; none with neither.
    std::optional<QString> subtitle() const;
    // The hours h to h + 1 as the locale writes an hour range.
    QString hourRange(int hour) const;
    // The x axis: the labels of the hours 0, 6, 12 and 18.
    std::vector<std::pair<int, QString>> hourLabels() const;

    // The plot's place in the widget; the values run 0..24 across and 0..7 up.
    void setPlot(QRectF plot);
    const PlotMapping& mapping() const { return mapping_; }
    // The cell whose hour column and weekday row hold `pixel` (gaps included); none outside
    // the plot.
    std::optional<HeatCell> cell(QPointF pixel) const;

    void setHovered(std::optional<HeatCell> cell) { hovered_ = cell; }
    const std::optional<HeatCell>& hovered() const { return hovered_; }

  private:
    Date dateForHour(int hour) const;

    Calendar calendar_;
    Date today_;
    std::array<int, 7> weekdays_{};
    std::optional<InsightsActivity> activity_;
    std::optional<HeatCell> hovered_;
    PlotMapping mapping_{QRectF(), 0, 24, 0, 7};
};

}  // namespace korvane
