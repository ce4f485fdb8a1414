/*
 * Shows the new-tools card: an InsightCard whose content is a widget laid out by a FlowLayout,
 * holding one NewToolChip for each chip of a NewToolsCardModel. showContent compares the
 * snapshot's newTools with the tools shown last, and returns early when they match. On a
 * difference it records the tools, sets the card's loaded and empty state, takes the old chips out
 * and adds fresh ones in model order. chips() reads the chips back from the flow layout, so the
 * layout itself is the record of what is shown. Each chip gets the view's actions for its context
 * menu.
 */
#include "Korvane/insights/views/NewToolsCardView.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Korvane/insights/NewToolsCardModel.h"
#include "Korvane/insights/views/CommandContextMenu.h"
#include "Korvane/insights/views/FlowLayout.h"
#include "Korvane/insights/views/InsightPanel.h"
#include "KorvaneQtSupport/VisibleText.h"

namespace korvane {

namespace {

// One program: its word above its first use and runs, on a faint yellow rounded ground.
class NewToolChip final : public QWidget {
  public:
    // Builds a two-line chip: the program in the system's fixed-width font at demibold weight,
    // then the detail at 85% of the default point size in the placeholder colour. Both labels use
    // plain text, so markup in either is shown as typed.
    NewToolChip(const NewToolsCardModel::Chip& chip, const InsightsActions& actions,
                QWidget* parent)
        : QWidget(parent) {
        setObjectName("newToolChip");
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(chip.program);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 6, 10, 6);
        layout->setSpacing(2);
        auto* program = new QLabel(VisibleText::shown(chip.program), this);
        program->setTextFormat(Qt::PlainText);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setWeight(QFont::DemiBold);
        program->setFont(mono);
        auto* detail = new QLabel(chip.detail, this);
        detail->setTextFormat(Qt::PlainText);
        QFont small = detail->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        detail->setFont(small);
        detail->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(program);
        layout->addWidget(detail);
        // The menu is given the raw chip.program, not the text the program label shows.
        attachCommandContextMenu(*this, chip.program, actions);
    }

  protected:
    // Paints only the rounded ground; the labels are child widgets and draw over it. Antialiasing
    // keeps the 8-pixel corners smooth.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(InsightPanel::roleColor(*this, "yellow", 0.14));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

}  // namespace

// The FlowLayout made with flow_ as its parent becomes flow_'s layout. showContent and chips()
// reach it through flow_->layout().
NewToolsCardView::NewToolsCardView(InsightsActions actions, QWidget* parent)
    : InsightsCardView(parent), actions_(std::move(actions)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    card_ = new InsightCard(NewToolsCardModel::title(), "starred", "yellow", this);
    card_->setSubtitle(NewToolsCardModel::subtitle());
    card_->setEmptyText(NewToolsCardModel::emptyText());
    flow_ = new QWidget(card_);
    new FlowLayout(NewToolsCardModel::spacing, flow_);
    card_->setContent(flow_);
    layout->addWidget(card_);
    setAccessibleName(NewToolsCardModel::title());
}

void NewToolsCardView::showContent(const InsightsDashboardContent& content) {
    const auto& snapshot = content.snapshot();
    // Handed the content again as each other card arrives: the same tools keep their chips.
    auto tools = snapshot ? snapshot->newTools : std::nullopt;
    // Both sides are optionals of vectors. A missing snapshot and a snapshot without newTools both
    // give nullopt and compare equal, so repeated empty updates return here.
    if (tools == shownTools_) {
        return;
    }
    shownTools_ = tools;
    // The tools are moved into the model only after shownTools_ has taken its copy.
    const NewToolsCardModel model(std::move(tools));
    card_->setState(model.isLoaded(), model.isEmpty());
    // Each old chip leaves the layout and is hidden before its deferred deletion, so no layout
    // pass in between places it beside the new chips.
    for (QWidget* chip : chips()) {
        flow_->layout()->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    for (const auto& chip : model.chips()) {
        flow_->layout()->addWidget(new NewToolChip(chip, actions_, flow_));
    }
}

// Keeps only the layout items that hold a widget, skipping spacers or nested layouts, in layout
// order.
QList<QWidget*> NewToolsCardView::chips() const {
    QList<QWidget*> shown;
    for (int index = 0; index < flow_->layout()->count(); ++index) {
        if (QWidget* chip = flow_->layout()->itemAt(index)->widget()) {
            shown << chip;
        }
    }
    return shown;
}

}  // namespace korvane
