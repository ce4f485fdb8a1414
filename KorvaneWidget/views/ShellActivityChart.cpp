/*
 * Draws one stacked bar per day, scaled so the day with the most runs fills the plot height, with
 * an optional letter under each bar. setDays replaces both lists and schedules a repaint;
 * paintEvent reads only those two stored lists.
 */
#include "KorvaneWidget/views/ShellActivityChart.h"

#include <QPainter>
#include <algorithm>

#include "KorvaneWidget/views/WidgetColors.h"

namespace korvane {

ShellActivityChart::ShellActivityChart(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ShellActivityChart::setDays(std::vector<ShellActivityEntry::Day> days, QStringList letters) {
    days_ = std::move(days);
    letters_ = std::move(letters);
    update();
}

void ShellActivityChart::paintEvent(QPaintEvent*) {
    // With no days there is nothing to scale or divide the width by, so nothing is drawn, not even
    // the labels.
    if (days_.empty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = this->font();
    font.setPixelSize(10);
    painter.setFont(font);
    // The label strip's height comes from the 10 px font, and the plot gets what is left, clamped
    // to 0 on a very short widget.
    const int labelHeight = painter.fontMetrics().height() + 2;
    const QRectF plot(0, 2, width(), std::max(0, height() - labelHeight - 2));
    // Starting at 1 keeps the divisions below from dividing by zero when every day has no runs;
    // all bars then have zero height.
    int64_t highest = 1;
    for (const auto& day : days_) {
        highest = std::max(highest, day.succeeded + day.other + day.noExitCode);
    }
    // Each day gets an equal slot, and the bar takes 55% of it, centred, but at least 2 px. For
    // example, width 140 and 7 days give slot 20, bar 11 and a 4.5 px gap on each side.
    const double slot = plot.width() / static_cast<double>(days_.size());
    const double barWidth = std::max(2.0, slot * 0.55);
    for (size_t index = 0; index < days_.size(); ++index) {
        const auto& day = days_[index];
        const double left = plot.left() + slot * static_cast<double>(index) + (slot - barWidth) / 2;
        // Heights are relative to the busiest day. With highest 10 and a plot 80 px high, a day
        // with 5, 3 and 2 runs gets segments of 40, 24 and 16 px, stacked from the bottom up.
        const double succeeded =
            plot.height() * static_cast<double>(day.succeeded) / static_cast<double>(highest);
        const double other =
            plot.height() * static_cast<double>(day.other) / static_cast<double>(highest);
        const double noExitCode =
            plot.height() * static_cast<double>(day.noExitCode) / static_cast<double>(highest);
        // The pen is reset on every pass because drawing the letter below sets it to the
        // placeholder colour.
        painter.setPen(Qt::NoPen);
        painter.setBrush(widgetcolors::succeeded());
        painter.drawRect(QRectF(left, plot.bottom() - succeeded, barWidth, succeeded));
        painter.setBrush(widgetcolors::other());
        painter.drawRect(QRectF(left, plot.bottom() - succeeded - other, barWidth, other));
        painter.setBrush(widgetcolors::noExitCode());
        painter.drawRect(
            QRectF(left, plot.bottom() - succeeded - other - noExitCode, barWidth, noExitCode));
        // A day without a matching letter keeps its bar but gets no label, so a short letters list
        // never reads past its end.
        if (index < static_cast<size_t>(letters_.size())) {
            painter.setPen(palette().color(QPalette::PlaceholderText));
            painter.drawText(QRectF(plot.left() + slot * static_cast<double>(index),
                                    plot.bottom() + 2, slot, labelHeight),
                             Qt::AlignHCenter | Qt::AlignTop, letters_[static_cast<int>(index)]);
        }
    }
}

}  // namespace korvane
