#include "Korvane/insights/views/CalendarCardView.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

#include "Korvane/insights/views/ColorMark.h"

namespace korvane {
namespace {

constexpr int axisHeight = 17;

// The "Less … More" legend under the calendar.
class CalendarLegend final : public QWidget {
  public:
    explicit CalendarLegend(QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(3);
        row->addStretch(1);
        //: Calendar legend: start of the scale from days with fewer commands
        row->addWidget(label(tr("Less")));
        for (const auto& [role, opacity] : CalendarCardModel::legendSwatches()) {
            row->addWidget(new ColorMark(role, ColorMark::Shape::roundedSquare, 10, this, opacity));
        }
        //: Calendar legend: end of the scale toward days with more commands
        row->addWidget(label(tr("More")));
    }

  private:
    QLabel* label(const QString& text) {
        auto* label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        label->setForegroundRole(QPalette::PlaceholderText);
        QFont caption = label->font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        label->setFont(caption);
        return label;
    }
};

}  // namespace

CalendarChart::CalendarChart(CalendarCardModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setMouseTracking(true);
    setFixedHeight(chartHeight);
}

void CalendarChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    model_.setPlot(QRectF(0, 0, width(), height() - axisHeight));
}

void CalendarChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PlotMapping& mapping = model_.mapping();
    painter.setPen(Qt::NoPen);
    for (const auto& cell : model_.grid().cells) {
        const double top = 6 - cell.row;
        const QRectF square =
            mapping.toPixels(cell.column + 0.08, top + 0.08, cell.column + 0.92, top + 0.92);
        const auto [role, opacity] = model_.fill(cell);
        painter.setOpacity(model_.cellOpacity(cell));
        painter.setBrush(InsightPanel::roleColor(*this, role, opacity));
        painter.drawRoundedRect(square, 2, 2);
    }
    painter.setOpacity(1);
    painter.setPen(InsightPanel::roleColor(*this, "secondary", 0.7));
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    painter.setFont(small);
    for (const auto& [name, box] : monthLabelBoxes()) {
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, name);
    }
}

CalendarWeekdays::CalendarWeekdays(const CalendarCardModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setFixedSize(CalendarCardModel::labelWidth, CalendarChart::chartHeight);
}

void CalendarWeekdays::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(InsightPanel::roleColor(*this, "secondary", 0.7));
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    painter.setFont(small);
    // The rows of the squares beside: the same plot height, from the same top.
    PlotMapping rows = model_.mapping();
    rows.plot = QRectF(0, 0, width(), CalendarChart::chartHeight - axisHeight);
    for (const auto& [row, name] : model_.weekdayLabels()) {
        const QPointF centre = rows.toPixel(0, 6 - row + 0.5);
        painter.drawText(QRectF(0, centre.y() - 10, width() - 4, 20),
                         Qt::AlignRight | Qt::AlignVCenter, name);
    }
}

std::vector<std::pair<QString, QRectF>> CalendarChart::monthLabelBoxes() const {
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    const QFontMetricsF metrics(small);
    const PlotMapping& mapping = model_.mapping();
    // The part of the chart in view: a month scrolled partly out of it names itself at the
    // view's left edge while the next month leaves room, and not at all once it does not.
    const QRect visible = visibleRegion().boundingRect();
    const double visibleLeft = visible.isEmpty() ? 0 : visible.left();
    const auto labels = model_.monthLabels();
    std::vector<std::pair<QString, QRectF>> boxes;
    for (size_t index = 0; index < labels.size(); ++index) {
        const auto& [column, name] = labels[index];
        const QPointF at = mapping.toPixel(column, 0);
        const double width = std::ceil(metrics.horizontalAdvance(name)) + 1;
        double left = at.x();
        if (left < visibleLeft) {
            left = visibleLeft;
            if (index + 1 < labels.size() &&
                left + width + 4 > mapping.toPixel(labels[index + 1].first, 0).x()) {
                continue;
            }
        }
        // A month that starts in one of the last weeks ends at the chart's right edge, not
        // past it; where it would then run into the month before, it is left out.
        if (left + width > this->width()) {
            left = this->width() - width;
            if (!boxes.empty() && left < boxes.back().second.right() + 4) {
                continue;
            }
        }
        boxes.emplace_back(name, QRectF(left, at.y() + 2, width, axisHeight - 2));
    }
    return boxes;
}

void CalendarChart::mouseMoveEvent(QMouseEvent* event) {
    hover(model_.cell(event->position()));
}

void CalendarChart::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hover(std::nullopt);
}

void CalendarChart::hover(std::optional<CalendarCardModel::Cell> cell) {
    if (cell == model_.hovered()) {
        return;
    }
    model_.setHovered(std::move(cell));
    update();
    emit hoveredChanged();
}

CalendarCardView::CalendarCardView(Calendar calendar, QWidget* parent)
    : InsightsCardView(parent), model_(std::move(calendar)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    card_ = new InsightCard(tr("Calendar"), "view-calendar", "success", this);
    card_->setEmptyText(tr("No dated commands in this period."));
    auto* body = new QWidget(card_);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* grid = new QHBoxLayout();
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    weekdays_ = new CalendarWeekdays(model_, body);
    grid->addWidget(weekdays_, 0, Qt::AlignTop);
    scroll_ = new QScrollArea(body);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(false);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    chart_ = new CalendarChart(model_, scroll_);
    chart_->setAccessibleName(tr("Calendar"));
    scroll_->setWidget(chart_);
    // The month named at the view's left edge follows the scrolling.
    connect(scroll_->horizontalScrollBar(), &QScrollBar::valueChanged, chart_,
            qOverload<>(&QWidget::update));
    // The chart's width follows the width that the card gives the scroll area.
    scroll_->installEventFilter(this);
    // The scroll area fills its widget's background; the squares sit on the card's.
    chart_->setAutoFillBackground(false);
    grid->addWidget(scroll_, 1);
    column->addLayout(grid);
    column->addWidget(new CalendarLegend(body));
    card_->setContent(body);
    layout->addWidget(card_);
    setAccessibleName(tr("Calendar"));
    connect(chart_, &CalendarChart::hoveredChanged, this, &CalendarCardView::showSubtitle);
}

void CalendarCardView::showContent(const InsightsDashboardContent& content) {
    // Handed the content again as each other card arrives: the same days keep their squares
    // and the place the user scrolled them to.
    auto activity = content.activity();
    if (activity == model_.activity()) {
        return;
    }
    model_.setActivity(std::move(activity));
    card_->setState(model_.isLoaded(), model_.isEmpty());
    showSubtitle();
    placedWidth_ = -1;
    placeChart();
}

bool CalendarCardView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_ && event->type() == QEvent::Resize) {
        placeChart();
    }
    return InsightsCardView::eventFilter(watched, event);
}

void CalendarCardView::placeChart() {
    // The model measures the calendar with its weekday names; they stand outside the scroll
    // area, beside it.
    const int available = scroll_->width() + CalendarCardModel::labelWidth;
    if (scroll_->width() <= 0 || available == placedWidth_) {
        return;
    }
    placedWidth_ = available;
    scrolled_ = !model_.fits(available);
    const int scrollBar = scrolled_ ? scroll_->horizontalScrollBar()->sizeHint().height() : 0;
    scroll_->setFixedHeight(CalendarChart::chartHeight + scrollBar);
    // The names' column is as tall as the scroll area, so that their row of the card takes the
    // scroll bar's height at once.
    weekdays_->setFixedHeight(CalendarChart::chartHeight + scrollBar);
    chart_->resize(model_.chartWidth(available) - CalendarCardModel::labelWidth,
                   CalendarChart::chartHeight);
    // The newest weeks are in view when the calendar scrolls; the scroll range follows the
    // chart's new width once its resize is delivered, so the position is set again then.
    scroll_->horizontalScrollBar()->setValue(model_.initialScroll(available));
    QMetaObject::invokeMethod(
        this,
        [this, available] {
            if (available == placedWidth_) {
                scroll_->horizontalScrollBar()->setValue(model_.initialScroll(available));
            }
        },
        Qt::QueuedConnection);
}

void CalendarCardView::showSubtitle() {
    const QString subtitle = model_.subtitle();
    card_->setSubtitle(subtitle);
    chart_->setAccessibleDescription(subtitle);
}

}  // namespace korvane
