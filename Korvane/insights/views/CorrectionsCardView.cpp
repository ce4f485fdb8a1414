/*
 * Fills the corrections card. Each row pairs a failed command, greyed beside a red cross, with the
 * command that fixed it, beside a green tick, and shows the times figure at the right. showContent
 * passes RankedCardView::showData the snapshot's corrections, or nothing when there is no
 * snapshot, with correctionRow as the row builder. The constructor's lookOf call sets the card's
 * icon and colour role.
 */
#include "Korvane/insights/views/CorrectionsCardView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Korvane/insights/CorrectionsCardModel.h"
#include "Korvane/insights/views/CommandContextMenu.h"
#include "Korvane/insights/views/CommandRows.h"
#include "Korvane/insights/views/InsightPanel.h"

namespace korvane {

namespace {

// A filled circle with a cross (the failed command) or a tick (its fix).
class OutcomeMark final : public QWidget {
  public:
    OutcomeMark(bool fixed, QWidget* parent) : QWidget(parent), fixed_(fixed) {
        // The side is three quarters of the font's line height in integer arithmetic: a 16-pixel
        // line gives 16 * 3 / 4 = 12, so the mark is 12 by 12.
        const int side = fontMetrics().height() * 3 / 4;
        setFixedSize(side, side);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the antialiased edge of the circle from being clipped at the
        // widget's border.
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(InsightPanel::roleColor(*this, fixed_ ? "green" : "red"));
        painter.drawEllipse(bounds);
        // The stroke is an eighth of the circle's width, but never thinner than 1.5 pixels: a
        // 12-pixel mark has bounds 11 wide, and 11 / 8 = 1.375, so 1.5 is used.
        QPen pen(Qt::white, std::max(1.5, bounds.width() / 8), Qt::SolidLine, Qt::RoundCap,
                 Qt::RoundJoin);
        painter.setPen(pen);
        const double w = bounds.width();
        const QPointF origin = bounds.topLeft();
        QPainterPath mark;
        if (fixed_) {
            // The points are fractions of the width, so the tick and the cross scale with the
            // mark; the cross is two separate strokes, each begun with moveTo.
            mark.moveTo(origin + QPointF(w * 0.28, w * 0.52));
            mark.lineTo(origin + QPointF(w * 0.44, w * 0.68));
            mark.lineTo(origin + QPointF(w * 0.72, w * 0.34));
        } else {
            mark.moveTo(origin + QPointF(w * 0.33, w * 0.33));
            mark.lineTo(origin + QPointF(w * 0.67, w * 0.67));
            mark.moveTo(origin + QPointF(w * 0.67, w * 0.33));
            mark.lineTo(origin + QPointF(w * 0.33, w * 0.67));
        }
        // Clearing the brush means the open path is only stroked, not filled.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(mark);
    }

  private:
    bool fixed_;
};

QWidget* commandLine(const QString& command, bool fixed, QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setObjectName(fixed ? "fixedLine" : "failedLine");
    line->setAccessibleName(command);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new OutcomeMark(fixed, line), 0, Qt::AlignVCenter);
    auto* label = command_rows::commandLabel(command, line);
    // The failed command is greyed with the placeholder colour; the fix keeps the normal text
    // colour.
    if (!fixed) {
        label->setForegroundRole(QPalette::PlaceholderText);
    }
    layout->addWidget(label, 1);
    return line;
}

QWidget* correctionRow(const CorrectionsCardModel::Row& row, const InsightsActions& actions) {
    auto* widget = new QWidget;
    widget->setObjectName("correctionRow");
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(12);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(3);
    lines->addWidget(commandLine(row.failed, false, widget));
    QWidget* fix = commandLine(row.fixed, true, widget);
    // Only the fix leads anywhere: the failed command is what the user did not want.
    attachCommandContextMenu(*fix, row.fixed, actions);
    lines->addWidget(fix);
    layout->addLayout(lines, 1);
    auto* times = command_rows::figureLabel(row.times, "secondary", false, widget);
    times->setObjectName("times");
    layout->addWidget(times);
    return widget;
}

}  // namespace

CorrectionsCardView::CorrectionsCardView(InsightsActions actions, QWidget* parent)
    : RankedCardView(std::move(actions),
                     lookOf<CorrectionsCardModel>("tools-check-spelling", "green"), parent) {}

void CorrectionsCardView::showContent(const InsightsDashboardContent& content) {
    const auto& snapshot = content.snapshot();
    showData<CorrectionsCardModel>(snapshot ? snapshot->corrections : std::nullopt, correctionRow);
}

}  // namespace korvane
