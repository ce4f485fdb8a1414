/*
 * Paints a fixed-size square widget as a dot or a rounded square, filled with a colour role at the
 * opacity given at construction; the constructor fixes its size, and paintEvent fills the whole
 * rect without an outline.
 */
#include "Korvane/insights/views/ColorMark.h"

#include <QPainter>

#include "Korvane/insights/views/InsightPanel.h"

namespace korvane {

ColorMark::ColorMark(QString role, Shape shape, int side, QWidget* parent, double opacity)
    : QWidget(parent), role_(std::move(role)), shape_(shape), opacity_(opacity) {
    setFixedSize(side, side);
}

void ColorMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(InsightPanel::roleColor(*this, role_, opacity_));
    if (shape_ == Shape::dot) {
        painter.drawEllipse(QRectF(rect()));
    } else {
        painter.drawRoundedRect(QRectF(rect()), 2, 2);
    }
}

}  // namespace korvane
