#pragma once

#include <QChartView>
#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>
#include <QStackedBarSeries>

#include "Korvane/insights/ActivityCardModel.h"
#include "Korvane/insights/views/InsightCard.h"
#include "Korvane/insights/views/InsightsCardFactory.h"

namespace korvane {

// The bars of the Activity card: one stacked bar per bucket, the bucket under the pointer
// selected with a rule and a tooltip of its counts, the other bars dimmed.
class ActivityChart final : public QChartView {
    Q_OBJECT

  public:
    ActivityChart(ActivityCardModel& model, QWidget* parent);

    // Draws the model's activity again (after a new snapshot).
    void rebuild();
    // The tooltip, shown while a bucket is selected.
    const QWidget& tooltip() const { return *tooltip_; }
    QStackedBarSeries* series() const { return series_; }
    // The date labels under the bars as drawn, left to right.
    const std::vector<QGraphicsSimpleTextItem*>& dateLabels() const { return dateLabels_; }
    // The horizontal span of bucket `index` in the chart's scene.
    std::pair<double, double> bucketSpan(size_t index) const;

  protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void select(std::optional<Date> date);
    void showSelection();
    // Puts the date labels under their buckets, as many as fit the plot's width.
    void placeDateLabels();

    ActivityCardModel& model_;
    QStackedBarSeries* series_ = nullptr;
    QGraphicsLineItem* rule_;
    std::vector<QGraphicsSimpleTextItem*> dateLabels_;
    QWidget* tooltip_;
};

class ActivityCardView final : public InsightsCardView {
    Q_OBJECT

  public:
    explicit ActivityCardView(QWidget* parent = nullptr);

    void showContent(const InsightsDashboardContent& content) override;

    const ActivityCardModel& model() const { return model_; }
    ActivityChart& chart() { return *chart_; }
    const InsightCard& card() const { return *card_; }
    // The row naming the outcomes, at the top trailing edge above the bars.
    const QWidget& legend() const { return *legend_; }

  private:
    void showLegend();

    ActivityCardModel model_;
    // The activity as the snapshot held it, before the model kept the period's buckets.
    std::optional<InsightsActivity> shownActivity_;
    InsightCard* card_;
    ActivityChart* chart_;
    QWidget* legend_;
    std::vector<CommandOutcome> legendOutcomes_;
};

}  // namespace korvane
