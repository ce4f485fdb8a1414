#include "Korvane/insights/views/TimeByProgramCardView.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QFontDatabase>
#include <QHorizontalBarSeries>
#include <QLinearGradient>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "Korvane/insights/views/InsightPanel.h"
#include "Korvane/shared/LeftToRightText.h"
#include "KorvaneQtSupport/VisibleText.h"

namespace korvane {

namespace {

// The gap between a bar's end and its duration.
constexpr double annotationGap = 6;
// The bar's share of its row.
constexpr double barShare = 0.7;
// The gap between the names and the bars.
constexpr double nameGap = 8;

}  // namespace

TimeByProgramChart::TimeByProgramChart(QWidget* parent) : QChartView(parent) {
    setObjectName("timeByProgramChart");
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet("background: transparent");
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view's own chart: setChart() would only release the one the view made.
    QChart* chart = this->chart();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->setBackgroundRoundness(0);
    chart->legend()->hide();
    // Margins and size reach the plot area only when the chart lays itself out again, later
    // in the event loop: the names and durations are placed over the plot area it then has.
    connect(chart, &QChart::plotAreaChanged, this, &TimeByProgramChart::placeAnnotations);
    showBars(model_);
}

void TimeByProgramChart::showBars(const TimeByProgramCardModel& model) {
    model_ = model;
    QChart* chart = this->chart();
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        axis->deleteLater();
    }
    for (QGraphicsSimpleTextItem* item : annotations_) {
        delete item;
    }
    annotations_.clear();
    for (QGraphicsSimpleTextItem* item : names_) {
        delete item;
    }
    names_.clear();
    setFixedHeight(model_.chartHeight());

    const auto bars = model_.bars();
    auto* series = new QHorizontalBarSeries();
    series->setBarWidth(barShare);
    auto* set = new QBarSet(TimeByProgramCardModel::title());
    QLinearGradient gradient(0, 0, 1, 0);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, InsightPanel::roleColor(*this, "orange", 0.7));
    gradient.setColorAt(1, InsightPanel::roleColor(*this, "orange"));
    set->setBrush(gradient);
    set->setBorderColor(Qt::transparent);
    QStringList programs;
    // The chart counts its categories from the bottom; the longest comes first on top.
    for (auto bar = bars.rbegin(); bar != bars.rend(); ++bar) {
        programs << bar->program;
        *set << bar->seconds;
    }
    series->append(set);
    chart->addSeries(series);

    // The program names are drawn beside the plot rather than by the axis, which would cut
    // them to "..." in rows this low.
    auto* names = new QBarCategoryAxis();
    names->append(programs);
    names->setVisible(false);
    chart->addAxis(names, Qt::AlignLeft);
    series->attachAxis(names);
    auto* time = new QValueAxis();
    time->setRange(0, model_.scaleMaximum());
    time->setVisible(false);
    chart->addAxis(time, Qt::AlignBottom);
    series->attachAxis(time);

    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    for (const auto& bar : bars) {
        auto* item = new QGraphicsSimpleTextItem(bar.duration);
        item->setFont(caption);
        item->setBrush(InsightPanel::roleColor(*this, "secondary", 0.6));
        item->setZValue(10);
        chart->scene()->addItem(item);
        annotations_.push_back(item);
        auto* name = new QGraphicsSimpleTextItem();
        name->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        name->setBrush(palette().color(QPalette::WindowText));
        name->setZValue(10);
        chart->scene()->addItem(name);
        names_.push_back(name);
    }
    placeAnnotations();
}

QStringList TimeByProgramChart::annotations() const {
    QStringList texts;
    for (const QGraphicsSimpleTextItem* item : annotations_) {
        texts << item->text();
    }
    return texts;
}

QStringList TimeByProgramChart::names() const {
    QStringList texts;
    for (const QGraphicsSimpleTextItem* item : names_) {
        texts << item->text();
    }
    return texts;
}

std::vector<QRectF> TimeByProgramChart::annotationBoxes() const {
    std::vector<QRectF> boxes;
    for (const QGraphicsSimpleTextItem* item : annotations_) {
        boxes.push_back(item->sceneBoundingRect());
    }
    return boxes;
}

std::vector<QRectF> TimeByProgramChart::nameBoxes() const {
    std::vector<QRectF> boxes;
    for (const QGraphicsSimpleTextItem* item : names_) {
        boxes.push_back(item->sceneBoundingRect());
    }
    return boxes;
}

void TimeByProgramChart::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    placeAnnotations();
}

void TimeByProgramChart::placeAnnotations() {
    const auto bars = model_.bars();
    const auto series = chart()->series();
    if (series.isEmpty() || width() <= 0) {
        return;
    }
    const int count = static_cast<int>(bars.size());
    // The names' column: as wide as the longest name, at most two fifths of the chart; longer
    // names are shortened in the middle.
    const QFontMetricsF metrics(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    double widest = 0;
    for (const auto& bar : bars) {
        widest = std::max(widest, metrics.horizontalAdvance(VisibleText::shown(bar.program)));
    }
    const double column = std::min(std::ceil(widest), width() * 0.4);
    const double left = column + nameGap;
    // Room on the left through the margin: a fixed plot area would become the chart's
    // minimum size and keep the card from narrowing again.
    const auto margin = static_cast<int>(std::ceil(left));
    if (chart()->margins().left() != margin) {
        chart()->setMargins(QMargins(margin, 0, 0, 0));
    }
    for (int index = 0; index < count; ++index) {
        QGraphicsSimpleTextItem* name = names_[static_cast<size_t>(index)];
        const auto& bar = bars[static_cast<size_t>(index)];
        name->setText(LeftToRightText::isolated(
            metrics.elidedText(VisibleText::shown(bar.program), Qt::ElideMiddle, column)));
        const QPointF start = chart()->mapToPosition(QPointF(0, count - 1 - index), series.first());
        name->setPos(0, start.y() - name->boundingRect().height() / 2);
    }
    for (int index = 0; index < count; ++index) {
        QGraphicsSimpleTextItem* item = annotations_[static_cast<size_t>(index)];
        // Bar `index` from the top is category count - 1 - index from the bottom.
        const QPointF end = chart()->mapToPosition(
            QPointF(bars[static_cast<size_t>(index)].seconds, count - 1 - index), series.first());
        const QRectF box = item->boundingRect();
        item->setPos(end.x() + annotationGap, end.y() - box.height() / 2);
    }
}

TimeByProgramCardView::TimeByProgramCardView(QWidget* parent) : InsightsCardView(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    card_ = new InsightCard(TimeByProgramCardModel::title(), "chronometer", "orange", this);
    card_->setSubtitle(TimeByProgramCardModel::subtitle());
    card_->setEmptyText(TimeByProgramCardModel::emptyText());
    chart_ = new TimeByProgramChart(card_);
    card_->setContent(chart_);
    layout->addWidget(card_);
    setAccessibleName(TimeByProgramCardModel::title());
}

void TimeByProgramCardView::showContent(const InsightsDashboardContent& content) {
    const auto& snapshot = content.snapshot();
    // Handed the content again as each other card arrives: the same times keep their chart,
    // whose making is the costly part.
    auto times = snapshot ? snapshot->timeByProgram : std::nullopt;
    if (times == shownTimes_) {
        return;
    }
    shownTimes_ = times;
    const TimeByProgramCardModel model(std::move(times));
    card_->setState(model.isLoaded(), model.isEmpty());
    chart_->showBars(model);
}

}  // namespace korvane
