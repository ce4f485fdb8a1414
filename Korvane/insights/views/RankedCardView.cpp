/*
 * Builds the frame that ranked cards share from a Look: an InsightCard with the look's title,
 * icon, tint, optional subtitle and empty text, holding a RankedList that shows collapsedCount
 * rows until expanded.
 */
#include "Korvane/insights/views/RankedCardView.h"

#include <QVBoxLayout>

namespace korvane {

RankedCardView::RankedCardView(InsightsActions actions, const Look& look, QWidget* parent)
    : InsightsCardView(parent), actions_(std::move(actions)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    card_ = new InsightCard(look.title, look.iconName, look.tintRole, this);
    if (look.subtitle) {
        card_->setSubtitle(*look.subtitle);
    }
    card_->setEmptyText(look.emptyText);
    list_ = new RankedList(look.collapsedCount, card_);
    card_->setContent(list_);
    layout->addWidget(card_);
    setAccessibleName(look.title);
}

}  // namespace korvane
