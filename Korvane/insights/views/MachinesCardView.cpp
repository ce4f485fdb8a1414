/*
 * Builds the machines card: one block per model block, each a ProportionBar over wrapping chips.
 * showContent rebuilds the blocks only when the hosts or shells differ from those last shown. The
 * bar splits its width by the segments' normalized fractions and paints them under one rounded
 * clip.
 */
#include "Korvane/insights/views/MachinesCardView.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Korvane/insights/views/ColorMark.h"
#include "Korvane/insights/views/FlowLayout.h"
#include "Korvane/insights/views/InsightPanel.h"

namespace korvane {

namespace {

// Screen readers get the entry's name and share from the chip itself, not only from its child
// labels.
QWidget* chip(const MachinesCardModel::Segment& segment, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName("machineChip");
    widget->setAccessibleName(segment.label);
    widget->setAccessibleDescription(segment.share);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(new ColorMark(segment.color, ColorMark::Shape::dot, 8, widget), 0,
                      Qt::AlignVCenter);
    auto* label = new QLabel(segment.label, widget);
    label->setObjectName("machineLabel");
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    auto* share = new QLabel(segment.share, widget);
    share->setObjectName("machineShare");
    share->setTextFormat(Qt::PlainText);
    // A fixed-pitch font gives every digit the same width, and the placeholder role dims the share
    // next to the name.
    share->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    share->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(share);
    return widget;
}

QWidget* block(const std::vector<MachinesCardModel::Segment>& segments, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName("machinesBlock");
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new ProportionBar(segments, widget));
    auto* chips = new QWidget(widget);
    // The chips wrap inside their own widget, so the block's column holds the bar and then one
    // chip container.
    auto* flow = new FlowLayout(MachinesCardModel::chipSpacing, chips);
    for (const auto& segment : segments) {
        flow->addWidget(chip(segment, chips));
    }
    layout->addWidget(chips);
    return widget;
}

}  // namespace

ProportionBar::ProportionBar(std::vector<MachinesCardModel::Segment> segments, QWidget* parent)
    : QWidget(parent), segments_(std::move(segments)) {
    setObjectName("proportionBar");
    setFixedHeight(MachinesCardModel::barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Each span is (left, width). For example, fractions 0.3 and 0.3 on a 120-pixel bar total 0.6,
// giving (0, 60) and (60, 60). When the total is 0 or negative, every span is (0, 0) and nothing
// is painted.
std::vector<std::pair<double, double>> ProportionBar::segmentSpans() const {
    double total = 0;
    for (const auto& segment : segments_) {
        total += segment.fraction;
    }
    std::vector<std::pair<double, double>> spans;
    double left = 0;
    for (const auto& segment : segments_) {
        // Normalized, so the segments fill the width even when the shares do not add to 1.
        const double span = total > 0 ? segment.fraction / total * width() : 0.0;
        spans.emplace_back(left, span);
        left += span;
    }
    return spans;
}

void ProportionBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // Segments are plain rectangles, and this clip gives only the bar's outer ends their 4-pixel
    // rounding.
    clip.addRoundedRect(QRectF(rect()), 4, 4);
    painter.setClipPath(clip);
    painter.setPen(Qt::NoPen);
    const auto spans = segmentSpans();
    // segmentSpans returns one span per segment, so spans and segments_ share their indices.
    for (size_t index = 0; index < segments_.size(); ++index) {
        painter.setBrush(InsightPanel::roleColor(*this, segments_[index].color));
        painter.drawRect(QRectF(spans[index].first, 0, spans[index].second, height()));
    }
}

MachinesCardView::MachinesCardView(QWidget* parent) : InsightsCardView(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The card shows its own loading and empty states, and blocks_ is its content when loaded and
    // not empty.
    card_ = new InsightCard(MachinesCardModel::title(), "computer", "gray", this);
    card_->setEmptyText(MachinesCardModel::emptyText());
    blocks_ = new QWidget(card_);
    auto* column = new QVBoxLayout(blocks_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    card_->setContent(blocks_);
    layout->addWidget(card_);
    setAccessibleName(MachinesCardModel::title());
}

void MachinesCardView::showContent(const InsightsDashboardContent& content) {
    const auto& snapshot = content.snapshot();
    // Handed the content again as each other card arrives: the same counts keep their blocks.
    auto hosts = snapshot ? snapshot->hosts : std::nullopt;
    auto shells = snapshot ? snapshot->shells : std::nullopt;
    // Comparing the optionals treats a missing snapshot, a missing list and an empty list as
    // different. Only a real change rebuilds the blocks.
    if (hosts == shownHosts_ && shells == shownShells_) {
        return;
    }
    shownHosts_ = hosts;
    shownShells_ = shells;
    const MachinesCardModel model(std::move(hosts), std::move(shells));
    card_->setState(model.isLoaded(), model.isEmpty());
    // Only direct children named machinesBlock are blocks. Each is taken out of the layout and
    // hidden at once, but deleted later by the event loop, so none stays visible in the meantime.
    for (QWidget* old :
         blocks_->findChildren<QWidget*>("machinesBlock", Qt::FindDirectChildrenOnly)) {
        blocks_->layout()->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    // The model's blocks are added in its order below the card's existing content.
    for (const auto& segments : model.blocks()) {
        blocks_->layout()->addWidget(block(segments, blocks_));
    }
}

}  // namespace korvane
