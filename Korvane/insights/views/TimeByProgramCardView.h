#pragma once

#include <QChartView>
#include <QGraphicsSimpleTextItem>
#include <vector>

#include "Korvane/insights/TimeByProgramCardModel.h"
#include "Korvane/insights/views/InsightCard.h"
#include "Korvane/insights/views/InsightsCardFactory.h"

namespace korvane {

// The chart of "Where the Time Goes": a horizontal bar per program, longest on top, each
// with its duration just past its end.
class TimeByProgramChart final : public QChartView {
    Q_OBJECT

  public:
    explicit TimeByProgramChart(QWidget* parent = nullptr);

    void showBars(const TimeByProgramCardModel& model);
    // The durations beside the bars, top to bottom.
    QStringList annotations() const;
    // The program names as drawn, top to bottom.
    QStringList names() const;
    // Where the durations and the names are drawn in the chart's scene, top to bottom.
    std::vector<QRectF> annotationBoxes() const;
    std::vector<QRectF> nameBoxes() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void placeAnnotations();

    TimeByProgramCardModel model_{std::nullopt};
    std::vector<QGraphicsSimpleTextItem*> annotations_;
    std::vector<QGraphicsSimpleTextItem*> names_;
};

class TimeByProgramCardView final : public InsightsCardView {
    Q_OBJECT

  public:
    explicit TimeByProgramCardView(QWidget* parent = nullptr);

    void showContent(const InsightsDashboardContent& content) override;

    const InsightCard& card() const { return *card_; }
    TimeByProgramChart& chart() { return *chart_; }

  private:
    InsightCard* card_;
    TimeByProgramChart* chart_;
    std::optional<std::vector<ProgramTime>> shownTimes_;
};

}  // namespace korvane
