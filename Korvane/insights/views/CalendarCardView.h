#pragma once

#include <QScrollArea>

#include "Korvane/insights/CalendarCardModel.h"
#include "Korvane/insights/views/InsightCard.h"
#include "Korvane/insights/views/InsightsCardFactory.h"

namespace korvane {

// The calendar squares with month names below, painted over the model's mapping; the pointer
// hovers a day.
class CalendarChart final : public QWidget {
    Q_OBJECT

  public:
    static constexpr int chartHeight = 127;

    CalendarChart(CalendarCardModel& model, QWidget* parent);

    // The month names as drawn along the bottom, with their boxes in the chart.
    std::vector<std::pair<QString, QRectF>> monthLabelBoxes() const;

  signals:
    void hoveredChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void hover(std::optional<CalendarCardModel::Cell> cell);

    CalendarCardModel& model_;
};

// Three weekday names beside the calendar's rows; they stay in place while the squares scroll.
class CalendarWeekdays final : public QWidget {
    Q_OBJECT

  public:
    CalendarWeekdays(const CalendarCardModel& model, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const CalendarCardModel& model_;
};

// The "Calendar" card: the whole period at a width between 10 and 18 pixels a week when it
// fits, else scrolling sideways and opened at the newest weeks; a legend below.
class CalendarCardView final : public InsightsCardView {
    Q_OBJECT

  public:
    explicit CalendarCardView(Calendar calendar, QWidget* parent = nullptr);

    void showContent(const InsightsDashboardContent& content) override;

    const CalendarCardModel& model() const { return model_; }
    CalendarChart& chart() { return *chart_; }
    const QScrollArea& scrollArea() const { return *scroll_; }
    const CalendarWeekdays& weekdays() const { return *weekdays_; }
    const InsightCard& card() const { return *card_; }
    bool isScrolled() const { return scrolled_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void placeChart();
    void showSubtitle();

    CalendarCardModel model_;
    InsightCard* card_;
    QScrollArea* scroll_;
    CalendarWeekdays* weekdays_;
    CalendarChart* chart_;
    bool scrolled_ = false;
    int placedWidth_ = -1;
};

}  // namespace korvane
