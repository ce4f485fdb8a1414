#include "Korvane/insights/views/ActivityCardView.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QValueAxis>
#include <cmath>

#include "Korvane/insights/views/ColorMark.h"

namespace korvane {
namespace {

// The room between two date labels, and between the labels and the bars.
constexpr double dateLabelGap = 12;
constexpr double dateLabelTop = 4;
constexpr int maximumDateLabels = 8;
// The room between the selected bar and its tooltip.
constexpr int tooltipGap = 8;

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
        // The dashboard's panel on the window's own background, so the bars do not show
        // through it.
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), InsightPanel::radius,
                             InsightPanel::radius);
        // The window's own colour: the chart's transparent style sheet reaches this palette.
        painter.fillPath(shape, window()->palette().color(QPalette::Window));
        painter.fillPath(shape, InsightPanel::roleColor(*this, "fill"));
        painter.setPen(QPen(InsightPanel::roleColor(*this, "separator", 0.8), 1));
        painter.drawPath(shape);
        const QFontMetrics metrics(font());
        const int line = metrics.height() + 4;
        QFont bold = font();
        bold.setWeight(QFont::DemiBold);
        painter.setFont(bold);
        painter.setPen(palette().color(QPalette::WindowText));
        QRectF row(8, 8, width() - 16, line);
        painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, title_);
        painter.setFont(font());
        for (const auto& [colour, name, count] : rows_) {
            row.translate(0, line);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawEllipse(QRectF(row.left(), row.center().y() - 3.5, 7, 7));
            painter.setPen(palette().color(QPalette::WindowText));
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
    // The card draws the legend above the chart, at its trailing edge: the chart's own
    // centres it and leaves a band above it.
    chart->legend()->hide();
    rule_ = new QGraphicsLineItem();
    rule_->setPen(QPen(InsightPanel::roleColor(*this, "secondary", 0.5), 1));
    rule_->setZValue(10);
    rule_->hide();
    chart->scene()->addItem(rule_);
    tooltip_ = new ActivityTooltip(this);
    // The chart lays out its plot area again some time after a change of its size or margins;
    // whatever stands beside the bars follows it then.
    connect(chart, &QChart::plotAreaChanged, this, [this] {
        placeDateLabels();
        showSelection();
    });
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

    // The buckets are categories, so each bar fills its unit; the dates are drawn under the
    // buckets they name rather than by a date axis, which spans time evenly where the bars
    // stand by index.
    auto* buckets = new QBarCategoryAxis();
    buckets->append(categories);
    buckets->setVisible(false);
    chart->addAxis(buckets, Qt::AlignBottom);
    series_->attachAxis(buckets);
    for (QGraphicsSimpleTextItem* label : dateLabels_) {
        delete label;
    }
    dateLabels_.clear();
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    if (activity) {
        for (size_t index = 0; index < activity->buckets.size(); ++index) {
            auto* label = new QGraphicsSimpleTextItem(model_.dateLabel(index));
            label->setFont(caption);
            label->setBrush(InsightPanel::roleColor(*this, "secondary", 0.7));
            label->hide();
            chart->scene()->addItem(label);
            dateLabels_.push_back(label);
        }
    }
    const int labelHeight = QFontMetrics(caption).height();
    chart->setMargins(QMargins(0, 0, 0, static_cast<int>(dateLabelTop) + labelHeight));
    auto* counts = new QValueAxis();
    const auto scale = model_.countScale();
    counts->setRange(0, static_cast<double>(scale.top));
    counts->setTickCount(static_cast<int>(scale.top / scale.step) + 1);
    counts->setLabelFormat("%lld");
    QPen grid(InsightPanel::roleColor(*this, "separator", 0.6), 1, Qt::DashLine, Qt::FlatCap,
              Qt::MiterJoin);
    grid.setDashPattern({4, 4});
    counts->setGridLinePen(grid);
    counts->setLineVisible(false);
    counts->setLabelsColor(InsightPanel::roleColor(*this, "secondary", 0.7));
    chart->addAxis(counts, Qt::AlignLeft);
    series_->attachAxis(counts);
    placeDateLabels();
    showSelection();
}

std::pair<double, double> ActivityChart::bucketSpan(size_t index) const {
    const auto& activity = model_.activity();
    const QRectF plot = chart()->plotArea();
    if (!activity || activity->buckets.empty()) {
        return {plot.left(), plot.left()};
    }
    const double step = plot.width() / static_cast<double>(activity->buckets.size());
    const double left = plot.left() + step * static_cast<double>(index);
    return {left, left + step};
}

void ActivityChart::placeDateLabels() {
    const QRectF plot = chart()->plotArea();
    for (QGraphicsSimpleTextItem* label : dateLabels_) {
        label->hide();
    }
    if (dateLabels_.empty() || plot.width() <= 0) {
        return;
    }
    double widest = 0;
    for (const QGraphicsSimpleTextItem* label : dateLabels_) {
        widest = std::max(widest, label->boundingRect().width());
    }
    // One label fewer than would touch (the labels stand at whole buckets, so their gaps
    // differ), and no more than a reader takes in at a glance.
    const int room =
        std::min(maximumDateLabels,
                 static_cast<int>((plot.width() + dateLabelGap) / (widest + dateLabelGap)) - 1);
    const double sceneWidth = chart()->size().width();
    std::vector<std::pair<QGraphicsSimpleTextItem*, double>> shown;
    const auto buckets = model_.labelledBuckets(room);
    for (const size_t index : buckets) {
        QGraphicsSimpleTextItem* label = dateLabels_[index];
        const auto [left, right] = bucketSpan(index);
        const double width = label->boundingRect().width();
        // Centred under its bucket, moved sideways only as far as needed to stay clear of the
        // count labels on the left and inside the chart on the right.
        const double x = std::clamp((left + right - width) / 2, plot.left(),
                                    std::max(plot.left(), sceneWidth - width));
        const auto touchesPrevious = [&shown, x] {
            if (shown.empty()) {
                return false;
            }
            const auto& [previous, previousX] = shown.back();
            return previousX + previous->boundingRect().width() + dateLabelGap / 2 > x;
        };
        // A label that would touch the one before it is left out, except the last bucket's,
        // which takes the place of those before (never the first).
        while (index == buckets.back() && shown.size() > 1 && touchesPrevious()) {
            shown.pop_back();
        }
        if (touchesPrevious()) {
            continue;
        }
        shown.emplace_back(label, x);
    }
    for (const auto& [label, x] : shown) {
        label->setPos(x, plot.bottom() + dateLabelTop);
        label->show();
    }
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
    // Beside the bar rather than over it: right of it where the chart has room, else left.
    const QPoint barLeft = mapFromScene(QPointF(x - step / 2, plot.top()));
    const QPoint barRight = mapFromScene(QPointF(x + step / 2, plot.top()));
    int left = barRight.x() + tooltipGap;
    if (left + tooltip->width() > width()) {
        left = barLeft.x() - tooltipGap - tooltip->width();
    }
    left = std::clamp(left, 0, std::max(0, width() - tooltip->width()));
    tooltip->move(left, std::max(0, barRight.y() + 4));
    tooltip->show();
    tooltip->raise();
}

ActivityCardView::ActivityCardView(QWidget* parent) : InsightsCardView(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    card_ = new InsightCard(tr("Activity"), "view-statistics", "accent", this);
    card_->setEmptyText(tr("No dated commands in this period."));
    auto* content = new QWidget(card_);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    legend_ = new QWidget(content);
    legend_->setObjectName("activityLegend");
    auto* legendRow = new QHBoxLayout(legend_);
    legendRow->setContentsMargins(0, 0, 0, 0);
    legendRow->setSpacing(12);
    legendRow->addStretch(1);
    column->addWidget(legend_);
    chart_ = new ActivityChart(model_, content);
    chart_->setAccessibleName(tr("Activity"));
    column->addWidget(chart_);
    card_->setContent(content);
    showLegend();
    layout->addWidget(card_);
    setAccessibleName(tr("Activity"));
}

void ActivityCardView::showContent(const InsightsDashboardContent& content) {
    auto activity = content.activity();
    const bool changed = activity != shownActivity_;
    shownActivity_ = activity;
    model_.setActivity(std::move(activity));
    card_->setState(model_.isLoaded(), model_.isEmpty());
    const QString subtitle = model_.subtitle().value_or(QString());
    card_->setSubtitle(subtitle);
    chart_->setAccessibleDescription(subtitle);
    if (changed) {
        chart_->rebuild();
    }
    showLegend();
}

void ActivityCardView::showLegend() {
    const auto outcomes = model_.outcomes();
    if (outcomes == legendOutcomes_) {
        return;
    }
    legendOutcomes_ = outcomes;
    auto* row = static_cast<QHBoxLayout*>(legend_->layout());
    while (row->count() > 1) {
        QLayoutItem* item = row->takeAt(1);
        if (QWidget* entry = item->widget()) {
            entry->hide();
            entry->deleteLater();
        }
        delete item;
    }
    // The outcomes in their order, the last at the trailing edge.
    for (const CommandOutcome outcome : outcomes) {
        auto* entry = new QWidget(legend_);
        entry->setObjectName("legendEntry");
        auto* pair = new QHBoxLayout(entry);
        pair->setContentsMargins(0, 0, 0, 0);
        pair->setSpacing(6);
        pair->addWidget(
            new ColorMark(ActivityCardModel::colourRole(outcome), ColorMark::Shape::dot, 8, entry),
            0, Qt::AlignVCenter);
        auto* name = new QLabel(ActivityCardModel::title(outcome), entry);
        name->setTextFormat(Qt::PlainText);
        QFont caption = name->font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        name->setFont(caption);
        pair->addWidget(name);
        row->addWidget(entry);
    }
}

}  // namespace korvane
