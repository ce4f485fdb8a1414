/*
 * Paints the "When You Work" grid and wraps it in a card. `HeatmapChart` draws one rounded cell
 * per heat cell of the model's activity through the model's mapping, then the weekday and hour
 * labels. It gives the model its plot rectangle on each resize and reports the hovered cell to it.
 * `HeatmapCardView` owns the model, passes new activity into it, sets the card's state from it,
 * and refreshes the subtitle whenever the hovered cell changes.
 */
#include "Korvane/insights/views/HeatmapCardView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "Korvane/insights/InsightsFormat.h"

namespace korvane {
namespace {

// The left strip holds the weekday names and the bottom strip the hour labels; the plot takes the
// rest.
constexpr int labelWidth = 36;
constexpr int axisHeight = 20;

}  // namespace

HeatmapChart::HeatmapChart(HeatmapCardModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setMouseTracking(true);
    setMinimumHeight(190);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HeatmapChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // At 480×190 the plot starts at x 36 and is 444 wide and 170 tall.
    model_.setPlot(QRectF(labelWidth, 0, width() - labelWidth, height() - axisHeight));
}

void HeatmapChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& activity = model_.activity();
    // Until activity arrives nothing is painted, not even the labels.
    if (!activity) {
        return;
    }
    const PlotMapping& mapping = model_.mapping();
    painter.setPen(Qt::NoPen);
    for (const HeatCell& cell : activity->heatmap) {
        const int row = model_.row(cell.weekday);
        const QRectF square =
            mapping.toPixels(cell.hour + 0.06, row + 0.08, cell.hour + 0.94, row + 0.92);
        const auto [role, opacity] = model_.fill(cell);
        // The opacity is set for each cell and is reset to 1 below, so the labels are drawn at
        // full strength.
        painter.setOpacity(model_.cellOpacity(cell));
        painter.setBrush(InsightPanel::roleColor(*this, role, opacity));
        painter.drawRoundedRect(square, 3, 3);
    }
    painter.setOpacity(1);
    painter.setPen(InsightPanel::roleColor(*this, "secondary", 0.7));
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    painter.setFont(small);
    for (const int weekday : model_.weekdays()) {
        // A 20-pixel box is centred on the middle of the row and ends 4 pixels short of the plot.
        const QPointF centre = mapping.toPixel(0, model_.row(weekday) + 0.5);
        painter.drawText(QRectF(0, centre.y() - 10, labelWidth - 4, 20),
                         Qt::AlignRight | Qt::AlignVCenter,
                         insights_format::weekdayName(weekday, true));
    }
    for (const auto& [hour, label] : model_.hourLabels()) {
        // The label box starts 2 pixels below the point mapped at row value 0 and is as tall as
        // the axis strip less those 2 pixels.
        const QPointF at = mapping.toPixel(hour, 0);
        painter.drawText(QRectF(at.x(), at.y() + 2, 80, axisHeight - 2),
                         Qt::AlignLeft | Qt::AlignTop, label);
    }
}

void HeatmapChart::mouseMoveEvent(QMouseEvent* event) {
    // The model turns the pointer position into a cell, or none.
    hover(model_.cell(event->position()));
}

void HeatmapChart::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Leaving the widget clears the hovered cell.
    hover(std::nullopt);
}

void HeatmapChart::hover(std::optional<HeatCell> cell) {
    // Moving within the same cell neither repaints nor signals.
    if (cell == model_.hovered()) {
        return;
    }
    model_.setHovered(cell);
    update();
    // The view's subtitle follows this signal.
    emit hoveredChanged();
}

HeatmapCardView::HeatmapCardView(Calendar calendar, Date today, QWidget* parent)
    : InsightsCardView(parent), model_(std::move(calendar), today) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    card_ = new InsightCard(tr("When You Work"), "chronometer", "indigo", this);
    card_->setEmptyText(tr("No dated commands in this period."));
    chart_ = new HeatmapChart(model_, card_);
    chart_->setAccessibleName(tr("When You Work"));
    card_->setContent(chart_);
    layout->addWidget(card_);
    setAccessibleName(tr("When You Work"));
    connect(chart_, &HeatmapChart::hoveredChanged, this, &HeatmapCardView::showSubtitle);
}

void HeatmapCardView::showContent(const InsightsDashboardContent& content) {
    // Handed the content again as each other card arrives: the same days draw nothing anew.
    auto activity = content.activity();
    if (activity == model_.activity()) {
        return;
    }
    model_.setActivity(std::move(activity));
    // The state comes from the model: loading, empty or content.
    card_->setState(model_.isLoaded(), model_.isEmpty());
    // New activity can change the subtitle even when the hovered cell stays the same.
    showSubtitle();
    chart_->update();
}

void HeatmapCardView::showSubtitle() {
    // With no subtitle the card gets an empty string, and an empty subtitle stays hidden.
    const QString subtitle = model_.subtitle().value_or(QString());
    card_->setSubtitle(subtitle);
    chart_->setAccessibleDescription(subtitle);
}

}  // namespace korvane
