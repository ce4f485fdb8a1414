#pragma once

#include "Korvane/insights/InsightsActions.h"
#include "Korvane/insights/views/InsightCard.h"
#include "Korvane/insights/views/InsightsCardFactory.h"
#include "Korvane/insights/views/RankedList.h"

namespace korvane {

// The corrections card: each row a failed command over the command that fixed it; only the
// fix has a menu, which shows it in the history or copies it.
class CorrectionsCardView final : public InsightsCardView {
    Q_OBJECT

  public:
    explicit CorrectionsCardView(InsightsActions actions, QWidget* parent = nullptr);

    void showContent(const InsightsDashboardContent& content) override;

    const InsightCard& card() const { return *card_; }
    RankedList& list() { return *list_; }

  private:
    InsightsActions actions_;
    InsightCard* card_;
    RankedList* list_;
};

}  // namespace korvane
