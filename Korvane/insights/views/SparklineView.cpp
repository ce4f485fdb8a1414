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
    // The line changes only with the size, and a dashboard repaints its cards often (a
    // period switch, a scroll): it is drawn once into a picture that each paint copies.
    const qreal ratio = devicePixelRatioF();
    if (picture_.isNull() || picture_.deviceIndependentSize().toSize() != size() ||
        picture_.devicePixelRatio() != ratio) {
        picture_ = QPixmap(size() * ratio);
        picture_.setDevicePixelRatio(ratio);
        picture_.fill(Qt::transparent);
        QPainter painter(&picture_);
        draw(painter);
    }
    QPainter(this).drawPixmap(0, 0, picture_);
}

void SparklineView::draw(QPainter& painter) const {
    // Half the line's width inside the edges, so the top and the baseline stay visible.
    const QRectF plot = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    const auto points = model_.points(plot);
    if (points.empty()) {
        return;
    }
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
