#include "Korvane/insights/views/SparklineView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace korvane {

SparklineView::SparklineView(std::vector<int64_t> values, QColor tint, QWidget* parent)
    : QWidget(parent), model_(std::move(values)), tint_(tint) {
    setMinimumSize(80, 24);
    setFixedHeight(24);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SparklineView::paintEvent(QPaintEvent*) {
    // Half the line's width inside the edges, so the top and the baseline stay visible.
    const QRectF plot = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    const auto points = model_.points(plot);
    if (points.empty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath line;
    line.moveTo(points.front());
    for (size_t index = 1; index < points.size(); ++index) {
        line.lineTo(points[index]);
    }
    QPainterPath area = line;
    area.lineTo(points.back().x(), plot.bottom());
    area.lineTo(points.front().x(), plot.bottom());
    area.closeSubpath();
    QLinearGradient fade(0, plot.top(), 0, plot.bottom());
    QColor top = tint_;
    top.setAlphaF(0.35f);
    QColor bottom = tint_;
    bottom.setAlphaF(0.03f);
    fade.setColorAt(0, top);
    fade.setColorAt(1, bottom);
    painter.fillPath(area, fade);
    painter.setPen(QPen(tint_, 1.5));
    painter.drawPath(line);
}

}  // namespace korvane
