/*
 * Paints a rounded track and, over it, a gradient bar whose width comes from filledWidth. The bar
 * is clamped and given its minimum before drawing, so paintEvent never sees a raw fraction.
 */
#include "Korvane/insights/views/MeterBar.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "Korvane/insights/views/InsightPanel.h"

namespace korvane {

MeterBar::MeterBar(double fraction, const QString& tintRole, QWidget* parent)
    : QWidget(parent), fraction_(fraction), tintRole_(tintRole) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MeterBar::setFraction(double fraction) {
    // Only a repaint is scheduled, since the widget's size does not depend on the fraction.
    fraction_ = fraction;
    update();
}

double MeterBar::filledWidth(double trackWidth, double fraction) {
    // NaN is checked first because std::clamp passes NaN through. Example: a 100-pixel track at
    // 0.5 fills 50, while 0.01 gives 1 and is raised to 3.
    const double share = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    return std::max(minimumFill, trackWidth * share);
}

void MeterBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double radius = height / 2.0;
    painter.setBrush(InsightPanel::roleColor(*this, "secondary", 0.15));
    painter.drawRoundedRect(QRectF(0, 0, width(), height), radius, radius);
    const double filled = filledWidth(width(), fraction_);
    // The gradient runs over the filled width only, from 70% of the tint to the full tint.
    QLinearGradient gradient(0, 0, filled, 0);
    gradient.setColorAt(0, InsightPanel::roleColor(*this, tintRole_, 0.7));
    gradient.setColorAt(1, InsightPanel::roleColor(*this, tintRole_));
    painter.setBrush(gradient);
    painter.drawRoundedRect(QRectF(0, 0, filled, height), radius, radius);
}

}  // namespace korvane
