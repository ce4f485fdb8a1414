/*
 * Declares the heatmap chart and the card view around it. The chart paints and tracks hovering
 * through a model it only refers to. The view owns that model together with the InsightCard that
 * holds the chart, and exposes all three for reading.
 */
#pragma once

#include "Korvane/insights/HeatmapCardModel.h"
#include "Korvane/insights/views/InsightCard.h"
#include "Korvane/insights/views/InsightsCardFactory.h"

namespace korvane {

// The weekday-by-hour grid of the "When You Work" card, painted over the model's mapping;
// the pointer hovers a cell.
class HeatmapChart final : public QWidget {
    Q_OBJECT

  public:
    HeatmapChart(HeatmapCardModel& model, QWidget* parent);

    // The height of 190 matches the minimum height set in the constructor; 480 is the preferred
    // width and 240 the least.
    QSize sizeHint() const override { return {480, 190}; }
    QSize minimumSizeHint() const override { return {240, 190}; }

  signals:
    // Emitted only when the hovered cell actually changes.
    void hoveredChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void hover(std::optional<HeatCell> cell);

    // The chart does not own this model; it belongs to the HeatmapCardView.
    HeatmapCardModel& model_;
};

class HeatmapCardView final : public InsightsCardView {
    Q_OBJECT

  public:
    HeatmapCardView(Calendar calendar, Date today, QWidget* parent = nullptr);

    void showContent(const InsightsDashboardContent& content) override;

    const HeatmapCardModel& model() const { return model_; }
    HeatmapChart& chart() { return *chart_; }
    const InsightCard& card() const { return *card_; }

  private:
    void showSubtitle();

    // Constructed before the chart, which takes a reference to it in the constructor.
    HeatmapCardModel model_;
    // `card_` and `chart_` are owned through Qt parents: the card by the view, the chart by the
    // card.
    InsightCard* card_;
    HeatmapChart* chart_;
};

}  // namespace korvane
