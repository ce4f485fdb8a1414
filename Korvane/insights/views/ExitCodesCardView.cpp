/*
 * Lays out the exit-code card: a model of slices, a donut, and one legend row per slice. The three
 * share one selection through the card. Rows report hover and focus through enterRow and leaveRow,
 * and the donut reports the value under the pointer through pointAt. Each report updates hover_
 * and then calls showSelection, which repaints the donut and fades every row except the selected
 * one. showContent rebuilds the rows only when the codes change, and arrange switches between side
 * by side and stacked on resize and on new content. The donut and rows hold a raw pointer back to
 * the card, which forgetCard clears before they can outlive it.
 */
#include "Korvane/insights/views/ExitCodesCardView.h"

#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

#include "Korvane/insights/views/ColorMark.h"
#include "Korvane/insights/views/ElidedLabel.h"
#include "Korvane/insights/views/FocusRing.h"
#include "Korvane/insights/views/InsightPanel.h"

namespace korvane {

namespace {

// These are the gaps between the donut and the legend in each arrangement. arrange adds
// sideBySideSpacing into the width it needs.
constexpr int sideBySideSpacing = 18;
constexpr int stackedSpacing = 16;

QFont monospaced(bool semibold) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (semibold) {
        font.setWeight(QFont::DemiBold);
    }
    return font;
}

}  // namespace

// The card starts side by side with an empty legend. showContent fills the rows, and arrange
// corrects the direction on the first content or resize.
ExitCodesCardView::ExitCodesCardView(QWidget* parent) : InsightsCardView(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    card_ = new InsightCard(ExitCodesCardModel::title(), "dialog-error", "pink", this);
    card_->setSubtitle(ExitCodesCardModel::subtitle());
    card_->setEmptyText(ExitCodesCardModel::emptyText());
    content_ = new QWidget(card_);
    arrangement_ = new QBoxLayout(QBoxLayout::LeftToRight, content_);
    arrangement_->setContentsMargins(0, 0, 0, 0);
    arrangement_->setSpacing(sideBySideSpacing);
    donut_ = new ExitCodesDonut(*this, content_);
    arrangement_->addWidget(donut_, 0, Qt::AlignCenter);
    legend_ = new QWidget(content_);
    auto* rows = new QVBoxLayout(legend_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    arrangement_->addWidget(legend_, 1, Qt::AlignVCenter);
    card_->setContent(content_);
    layout->addWidget(card_);
    setAccessibleName(ExitCodesCardModel::title());
}

// The children are destroyed only after this body runs. A row losing focus during that teardown
// would otherwise call leaveRow on a card that is partly gone.
ExitCodesCardView::~ExitCodesCardView() {
    donut_->forgetCard();
    for (ExitCodesLegendRow* row : rows_) {
        row->forgetCard();
    }
}

void ExitCodesCardView::showContent(const InsightsDashboardContent& content) {
    const auto& snapshot = content.snapshot();
    // The empty text depends on the summary, so it is updated on every call, even when the codes
    // are unchanged.
    card_->setEmptyText(ExitCodesCardModel::emptyText(content.summary()));
    // Every other card's arrival hands this one the content again: unchanged codes keep their
    // rows, and with them a focused row and the selection.
    auto codes = snapshot ? snapshot->exitCodes : std::nullopt;
    // Equal optionals mean both have no codes or both hold the same codes in the same order. In
    // either case the existing rows stay.
    if (codes == shownCodes_) {
        return;
    }
    shownCodes_ = codes;
    // The codes are moved into the model, while shownCodes_ keeps its own copy for the next
    // comparison.
    model_ = ExitCodesCardModel(std::move(codes));
    card_->setState(model_.isLoaded(), model_.isEmpty());
    // Each old row is hidden before forgetCard. Hiding a focused row moves the focus away, so its
    // focusOutEvent still reaches leaveRow. Only after that does the row stop reporting, and the
    // event loop deletes it later instead of at once.
    for (ExitCodesLegendRow* row : rows_) {
        legend_->layout()->removeWidget(row);
        row->hide();  // a focused row leaves the selection first
        row->forgetCard();
        row->deleteLater();
    }
    rows_.clear();
    for (const auto& slice : model_.slices()) {
        rows_.push_back(new ExitCodesLegendRow(*this, model_, slice, legend_));
        legend_->layout()->addWidget(rows_.back());
    }
    // The new rows get their fade first. arrange then measures the legend with the new rows in
    // place.
    showSelection();
    arrange();
}

std::optional<ExitCodesCardModel::Slice> ExitCodesCardView::selectedSlice() const {
    // Combines the code hovered or focused on a legend row with the value the pointer is at on the
    // donut. The model decides which of the two yields the slice.
    return model_.selectedSlice(hover_.hoveredCode(), hover_.selectedAngle());
}

bool ExitCodesCardView::isSideBySide() const {
    return arrangement_->direction() == QBoxLayout::LeftToRight;
}

void ExitCodesCardView::enterRow(int64_t id) {
    hover_.enterRow(id);
    showSelection();
}

void ExitCodesCardView::leaveRow(int64_t id) {
    hover_.leaveRow(id);
    showSelection();
}

void ExitCodesCardView::pointAt(std::optional<int64_t> angleValue) {
    hover_.setSelectedAngle(angleValue);
    showSelection();
}

void ExitCodesCardView::showSelection() {
    const auto selected = selectedSlice();
    donut_->showSlices(model_, selected);
    for (ExitCodesLegendRow* row : rows_) {
        // With no selection every row is unfaded. Otherwise every row except the one whose id
        // matches is faded.
        row->setFaded(selected && selected->id() != row->id());
    }
}

void ExitCodesCardView::resizeEvent(QResizeEvent* event) {
    InsightsCardView::resizeEvent(event);
    arrange();
}

// For example, if donutSide + 18 + the legend's width comes to 310 and the available width is 300,
// the donut moves above the legend with a 16-pixel gap.
void ExitCodesCardView::arrange() {
    // Side by side while the content's width allows the donut, the gap and the legend's
    // whole rows; else the donut goes above the legend.
    const int wanted =
        ExitCodesCardModel::donutSide + sideBySideSpacing + legend_->sizeHint().width();
    // The card's own width: its content is resized only after this.
    const int available = width() - 2 * InsightPanel::inset;
    const bool sideBySide = available >= wanted;
    // The layout changes only when the direction flips, so repeated resizes in the same
    // arrangement leave it untouched.
    if (sideBySide != isSideBySide()) {
        arrangement_->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        arrangement_->setSpacing(sideBySide ? sideBySideSpacing : stackedSpacing);
        // When stacked, the legend's alignment is cleared so that it fills the column's width
        // rather than being centred vertically.
        arrangement_->setAlignment(legend_, sideBySide ? Qt::AlignVCenter : Qt::Alignment());
    }
}

ExitCodesDonut::ExitCodesDonut(ExitCodesCardView& card, QWidget* parent)
    : QWidget(parent), card_(&card) {
    setObjectName("exitCodesDonut");
    // The size is fixed and square because valueAt and paintEvent both take the outer radius as
    // half the width.
    setFixedSize(ExitCodesCardModel::donutSide, ExitCodesCardModel::donutSide);
    setMouseTracking(true);
}

void ExitCodesDonut::showSlices(const ExitCodesCardModel& model,
                                const std::optional<ExitCodesCardModel::Slice>& selected) {
    model_ = model;
    selected_ = selected;
    // The centre shows the selected slice's number, or whatever the model gives when nothing is
    // selected, and the accessible name follows it.
    number_ = model_.centerNumber(selected_);
    caption_ = ExitCodesCardModel::centerCaption(selected_);
    setAccessibleName(caption_ + QLatin1Char(' ') + number_);
    update();
}

// atan2(dx, -dy) gives 0° at the top, 90° to the right and 180° at the bottom, and negative values
// up to -180° on the left half. A point straight right of the centre therefore asks the model for
// 90°.
std::optional<int64_t> ExitCodesDonut::valueAt(QPointF point) const {
    const QPointF center = QRectF(rect()).center();
    const double outer = width() / 2.0;
    const double dx = point.x() - center.x();
    const double dy = point.y() - center.y();
    const double distance = std::hypot(dx, dy);
    if (distance > outer || distance < outer * ExitCodesCardModel::innerRadiusRatio ||
        model_.total() <= 0) {
        return std::nullopt;
    }
    // Clockwise from the top, as the sectors are drawn.
    const double degrees = std::atan2(dx, -dy) * 180.0 / std::numbers::pi;
    return model_.angleValue(degrees);
}

void ExitCodesDonut::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased outer edge inside the widget.
    const QRectF outerRect = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double outer = outerRect.width() / 2.0;
    const double inner = outer * ExitCodesCardModel::innerRadiusRatio;
    const QRectF innerRect(outerRect.center() - QPointF(inner, inner),
                           QSizeF(2 * inner, 2 * inner));
    const double total = static_cast<double>(model_.total());
    const auto slices = model_.slices();
    // The gap between sectors, as an angle on the outer edge.
    const double inset = slices.size() > 1
                             ? ExitCodesCardModel::angularInset / outer * 180.0 / std::numbers::pi
                             : 0.0;
    double start = 0;  // degrees clockwise from the top
    for (const auto& slice : slices) {
        // For example, 25 of 100 runs give a 90° span. Each sector starts half a gap in and loses
        // a whole gap, so neighbours share the gaps. start still advances by the full span, so
        // later sectors keep their true places. A sector narrower than the gap is skipped.
        const double span = total > 0 ? static_cast<double>(slice.count) / total * 360.0 : 0.0;
        const double from = start + inset / 2;
        const double sweep = std::max(0.0, span - inset);
        start += span;
        if (sweep <= 0) {
            continue;
        }
        // Qt's angles run counter-clockwise from three o'clock.
        const double qtFrom = 90.0 - from;
        QPainterPath path;
        path.arcMoveTo(outerRect, qtFrom);
        path.arcTo(outerRect, qtFrom, -sweep);
        path.arcTo(innerRect, qtFrom - sweep, sweep);
        path.closeSubpath();
        const bool faded = selected_ && selected_->id() != slice.id();
        painter.setPen(Qt::NoPen);
        painter.setBrush(InsightPanel::roleColor(
            *this, slice.color, faded ? ExitCodesCardModel::fadedSectorOpacity : 1.0));
        painter.drawPath(path);
    }
    // The room is the hole's diameter less 6 pixels, which both the number and the caption must
    // fit.
    const double room = 2 * inner - 6;
    const QFont numberFont = centerNumberFont(font(), number_, room);
    const QFontMetricsF numberMetrics(numberFont);
    const QFontMetricsF captionMetrics(font());
    const double height = numberMetrics.height() + captionMetrics.height();
    const QPointF center = outerRect.center();
    // The number and caption are treated as one block, centred vertically on the donut's centre.
    const double top = center.y() - height / 2;
    painter.setFont(numberFont);
    painter.setPen(palette().color(QPalette::WindowText));
    // Drawn whole: a cut count reads as another number.
    painter.drawText(QRectF(center.x() - room / 2, top, room, numberMetrics.height()),
                     Qt::AlignCenter | Qt::TextDontClip, number_);
    painter.setFont(font());
    painter.setPen(InsightPanel::roleColor(*this, "secondary", 0.6));
    painter.drawText(
        QRectF(center.x() - room / 2, top + numberMetrics.height(), room, captionMetrics.height()),
        Qt::AlignCenter, captionMetrics.elidedText(caption_, Qt::ElideRight, room));
}

// The font starts at 1.4 times the base size, semibold. Each step scales it by room / advance but
// takes off at least 0.25 pt, and never goes below 1 pt. For example, 14 pt with an advance of 140
// in a room of 100 becomes min(10, 13.75) = 10 pt, and the next step measures again. The loop
// stops once the number fits, at 1 pt, or after 40 steps; with no room it never runs.
QFont ExitCodesDonut::centerNumberFont(const QFont& base, const QString& number, double room) {
    QFont numberFont = base;
    numberFont.setPointSizeF(base.pointSizeF() * 1.4);
    numberFont.setWeight(QFont::DemiBold);
    // Smaller until the whole number fits the hole: ten digits and their separators fit at a
    // little over half the size. Text advances do not scale exactly with the size, so the
    // size steps down until it fits.
    for (int step = 0; step < 40 && room > 0; ++step) {
        const double advance = QFontMetricsF(numberFont).horizontalAdvance(number);
        if (advance <= room || numberFont.pointSizeF() <= 1) {
            break;
        }
        numberFont.setPointSizeF(std::max(1.0, std::min(numberFont.pointSizeF() * room / advance,
                                                        numberFont.pointSizeF() - 0.25)));
    }
    return numberFont;
}

void ExitCodesDonut::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    // card_ is null once forgetCard has run, so a late move event reports nothing.
    if (card_ != nullptr) {
        card_->pointAt(valueAt(event->position()));
    }
}

// Leaving the donut clears the pointed value, which ends any selection the donut made.
void ExitCodesDonut::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (card_ != nullptr) {
        card_->pointAt(std::nullopt);
    }
}

// The row's accessible name is the code, followed by ", meaning" when the model has a meaning for
// it, and its description is the share.
ExitCodesLegendRow::ExitCodesLegendRow(ExitCodesCardView& card, const ExitCodesCardModel& model,
                                       const ExitCodesCardModel::Slice& slice, QWidget* parent)
    : QWidget(parent), card_(&card), slice_(slice) {
    setObjectName("exitCodeRow");
    setFocusPolicy(Qt::StrongFocus);
    FocusRing::attach(*this);
    setAttribute(Qt::WA_Hover);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new ColorMark(slice.color, ColorMark::Shape::roundedSquare, 10, this), 0,
                      Qt::AlignVCenter);
    auto* code = new QLabel(ExitCodesCardModel::codeText(slice), this);
    code->setObjectName("exitCode");
    code->setTextFormat(Qt::PlainText);
    code->setFont(monospaced(true));
    code->setMinimumWidth(28);
    layout->addWidget(code);
    const auto meaning = ExitCodesCardModel::meaning(slice);
    QString name = ExitCodesCardModel::codeText(slice);
    if (meaning) {
        // Shortened rather than widening the card when it is narrower than the legend.
        auto* text = new ElidedLabel(*meaning, Qt::ElideRight, this);
        text->setObjectName("exitCodeMeaning");
        text->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(text);
        name += QStringLiteral(", ") + *meaning;
    }
    layout->addSpacing(8);
    // The stretch pushes the share to the row's right edge, past the 8-pixel minimum gap.
    layout->addStretch(1);
    auto* share = new QLabel(model.share(slice), this);
    share->setObjectName("exitCodeShare");
    share->setTextFormat(Qt::PlainText);
    share->setFont(monospaced(false));
    share->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(share);
    setAccessibleName(name);
    setAccessibleDescription(model.share(slice));
}

// The early return avoids creating a new effect on every call. setGraphicsEffect deletes any
// previous effect, and passing nullptr removes the current one.
void ExitCodesLegendRow::setFaded(bool faded) {
    if (faded == faded_) {
        return;
    }
    faded_ = faded;
    if (faded_) {
        auto* effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(ExitCodesCardModel::fadedRowOpacity);
        setGraphicsEffect(effect);
    } else {
        setGraphicsEffect(nullptr);
    }
}

// Hover and focus both report through the same enterRow and leaveRow calls with this row's id, so
// either one selects the slice.
void ExitCodesLegendRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (card_ != nullptr) {
        card_->enterRow(id());
    }
}

void ExitCodesLegendRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (card_ != nullptr) {
        card_->leaveRow(id());
    }
}

void ExitCodesLegendRow::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (card_ != nullptr) {
        card_->enterRow(id());
    }
}

void ExitCodesLegendRow::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (card_ != nullptr) {
        card_->leaveRow(id());
    }
}

}  // namespace korvane
