#include "Korvane/insights/views/ActivityCardView.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLegendMarker>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QValueAxis>
#include <cmath>

namespace korvane {
namespace {

// The counts of the selected bucket: its title, then one row per outcome with a dot of its
// colour. Painted as plain text.
class ActivityTooltip final : public QWidget {
  public:
    explicit ActivityTooltip(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

    void setContent(QString title, std::vector<std::tuple<QColor, QString, QString>> rows) {
        title_ = std::move(title);
        rows_ = std::move(rows);
        QFont caption = font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        setFont(caption);
        const QFontMetrics metrics(caption);
        int width = metrics.horizontalAdvance(title_);
        for (const auto& [colour, name, count] : rows_) {
            width = std::max(width, 7 + 6 + metrics.horizontalAdvance(name) + 12 +
                                        metrics.horizontalAdvance(count));
        }
        const int line = metrics.height() + 4;
        resize(std::max(width, 150 - 16) + 16, line * (1 + static_cast<int>(rows_.size())) + 12);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(shape, palette().color(QPalette::ToolTipBase));
        painter.setPen(QPen(InsightPanel::roleColor(*this, "separator", 0.6), 1));
        painter.drawPath(shape);
        const QFontMetrics metrics(font());
        const int line = metrics.height() + 4;
        QFont bold = font();
        bold.setWeight(QFont::DemiBold);
        painter.setFont(bold);
        painter.setPen(palette().color(QPalette::ToolTipText));
        QRectF row(8, 8, width() - 16, line);
        painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, title_);
        painter.setFont(font());
        for (const auto& [colour, name, count] : rows_) {
            row.translate(0, line);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawEllipse(QRectF(row.left(), row.center().y() - 3.5, 7, 7));
            painter.setPen(palette().color(QPalette::ToolTipText));
            painter.drawText(row.adjusted(13, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, name);
            painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter, count);
        }
    }

  private:
    QString title_;
    std::vector<std::tuple<QColor, QString, QString>> rows_;
};

}  // namespace

ActivityChart::ActivityChart(ActivityCardModel& model, QWidget* parent)
    : QChartView(parent), model_(model) {
    setRenderHint(QPainter::Antialiasing);
    // Pointer moves reach the view through its viewport.
    viewport()->setMouseTracking(true);
    setFixedHeight(200);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet("background: transparent");
    // The view's own chart: setChart() would only release the one the view made, not delete it.
    QChart* chart = this->chart();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->legend()->setLabelColor(palette().color(QPalette::WindowText));
    rule_ = new QGraphicsLineItem();
    rule_->setPen(QPen(InsightPanel::roleColor(*this, "secondary", 0.5), 1));
    rule_->setZValue(10);
    rule_->hide();
    chart->scene()->addItem(rule_);
    tooltip_ = new ActivityTooltip(this);
}

void ActivityChart::rebuild() {
    QChart* chart = this->chart();
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        axis->deleteLater();
    }
    series_ = new QStackedBarSeries();
    series_->setBarWidth(0.8);
    const auto& activity = model_.activity();
    const auto outcomes = model_.outcomes();
    QStringList categories;
    if (activity) {
        for (size_t index = 0; index < activity->buckets.size(); ++index) {
            categories << QString::number(index);
        }
    }
    for (const CommandOutcome outcome : outcomes) {
        auto* set = new QBarSet(ActivityCardModel::title(outcome));
        const QColor colour =
            InsightPanel::roleColor(*this, ActivityCardModel::colourRole(outcome));
        set->setColor(colour);
        set->setBorderColor(Qt::transparent);
        set->setSelectedColor(colour);
        if (activity) {
            for (const ActivityBucket& bucket : activity->buckets) {
                *set << static_cast<double>(bucket.count(outcome));
            }
        }
        series_->append(set);
    }
    chart->addSeries(series_);

    // The buckets are categories, so each bar fills its unit; the dates below are a second
    // axis over the same span.
    auto* buckets = new QBarCategoryAxis();
    buckets->append(categories);
    buckets->setVisible(false);
    chart->addAxis(buckets, Qt::AlignBottom);
    series_->attachAxis(buckets);
    if (activity && !activity->buckets.empty()) {
        auto* dates = new QDateTimeAxis();
        dates->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(
                            secondsSince1970(activity->buckets.front().start) * 1000)),
                        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(
                            secondsSince1970(activity->buckets.back().end) * 1000)));
        dates->setFormat(activity->unit == CalendarComponent::month ? "MMM yyyy" : "MMM d");
        dates->setTickCount(6);
        dates->setGridLineVisible(false);
        dates->setLineVisible(false);
        dates->setLabelsColor(InsightPanel::roleColor(*this, "secondary", 0.7));
        chart->addAxis(dates, Qt::AlignBottom);
    }
    auto* counts = new QValueAxis();
    double largest = 1;
    if (activity) {
        for (const ActivityBucket& bucket : activity->buckets) {
            largest = std::max(largest, static_cast<double>(bucket.total()));
        }
    }
    counts->setRange(0, largest);
    counts->applyNiceNumbers();
    counts->setLabelFormat("%d");
    QPen grid(InsightPanel::roleColor(*this, "separator", 0.6), 1, Qt::DashLine, Qt::FlatCap,
              Qt::MiterJoin);
    grid.setDashPattern({4, 4});
    counts->setGridLinePen(grid);
    counts->setLineVisible(false);
    counts->setLabelsColor(InsightPanel::roleColor(*this, "secondary", 0.7));
    chart->addAxis(counts, Qt::AlignLeft);
    series_->attachAxis(counts);
    showSelection();
}

void ActivityChart::mouseMoveEvent(QMouseEvent* event) {
    QChartView::mouseMoveEvent(event);
    const auto& activity = model_.activity();
    const QRectF plot = chart()->plotArea();
    if (!activity || activity->buckets.empty() || plot.width() <= 0) {
        return;
    }
    const QPointF at = mapToScene(event->position().toPoint());
    // Position within the bucket columns: each bucket owns an equal share of the plot.
    const double position =
        (at.x() - plot.left()) / plot.width() * static_cast<double>(activity->buckets.size());
    if (position < 0 || position >= static_cast<double>(activity->buckets.size())) {
        select(std::nullopt);
        return;
    }
    const auto index = static_cast<size_t>(position);
    const ActivityBucket& bucket = activity->buckets[index];
    select(bucket.start + (bucket.end - bucket.start) * (position - std::floor(position)));
}

void ActivityChart::leaveEvent(QEvent* event) {
    QChartView::leaveEvent(event);
    select(std::nullopt);
}

void ActivityChart::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    showSelection();
}

void ActivityChart::select(std::optional<Date> date) {
    const auto before = model_.selectedBucket();
    model_.setSelectedDate(date);
    if (model_.selectedBucket() != before) {
        showSelection();
    }
}

void ActivityChart::showSelection() {
    const auto selected = model_.selectedBucket();
    if (series_) {
        const auto outcomes = model_.outcomes();
        const auto sets = series_->barSets();
        for (int index = 0; index < sets.size(); ++index) {
            QColor colour = InsightPanel::roleColor(
                *this, ActivityCardModel::colourRole(outcomes[static_cast<size_t>(index)]));
            sets[index]->setSelectedColor(colour);
            colour.setAlphaF(selected ? 0.45f : 1.0f);
            sets[index]->setColor(colour);
            sets[index]->deselectAllBars();
            if (selected) {
                sets[index]->selectBar(static_cast<int>(*selected));
            }
        }
    }
    const auto& activity = model_.activity();
    const QRectF plot = chart()->plotArea();
    if (!selected || !activity || plot.width() <= 0) {
        rule_->hide();
        tooltip_->hide();
        return;
    }
    const double step = plot.width() / static_cast<double>(activity->buckets.size());
    const double x = plot.left() + step * (static_cast<double>(*selected) + 0.5);
    rule_->setLine(x, plot.top(), x, plot.bottom());
    rule_->show();
    std::vector<std::tuple<QColor, QString, QString>> rows;
    for (const auto& [outcome, count] : model_.tooltipRows(*selected)) {
        rows.emplace_back(InsightPanel::roleColor(*this, ActivityCardModel::colourRole(outcome)),
                          ActivityCardModel::title(outcome), count);
    }
    auto* tooltip = static_cast<ActivityTooltip*>(tooltip_);
    tooltip->setContent(model_.tooltipTitle(*selected), std::move(rows));
    // Centred over the rule, moved sideways as far as needed to stay inside the chart.
    const QPoint anchor = mapFromScene(QPointF(x, plot.top()));
    const int left =
        std::clamp(anchor.x() - tooltip->width() / 2, 0, std::max(0, width() - tooltip->width()));
    tooltip->move(left, std::max(0, anchor.y() + 4));
    tooltip->show();
    tooltip->raise();
}

ActivityCardView::ActivityCardView(QWidget* parent) : InsightsCardView(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    card_ = new InsightCard(tr("Activity"), "view-statistics", "accent", this);
    card_->setEmptyText(tr("No dated commands in this period."));
    chart_ = new ActivityChart(model_, card_);
    chart_->setAccessibleName(tr("Activity"));
    card_->setContent(chart_);
    layout->addWidget(card_);
    setAccessibleName(tr("Activity"));
}

void ActivityCardView::showContent(const InsightsDashboardContent& content) {
    const auto& snapshot = content.snapshot();
    auto activity = snapshot ? snapshot->activity : std::nullopt;
    const bool changed = activity != model_.activity();
    model_.setActivity(std::move(activity));
    card_->setState(model_.isLoaded(), model_.isEmpty());
    const QString subtitle = model_.subtitle().value_or(QString());
    card_->setSubtitle(subtitle);
    chart_->setAccessibleDescription(subtitle);
    if (changed) {
        chart_->rebuild();
    }
}

}  // namespace korvane
