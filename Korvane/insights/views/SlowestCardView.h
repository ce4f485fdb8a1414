#pragma once

#include "Korvane/insights/InsightsActions.h"
#include "Korvane/insights/views/InsightCard.h"
#include "Korvane/insights/views/InsightsCardFactory.h"
#include "Korvane/insights/views/RankedList.h"

namespace korvane {

// The slowest-commands card: commands over bars of their average running time against the
// slowest; each row's menu shows the command in the history or copies it.
class SlowestCardView final : public InsightsCardView {
    Q_OBJECT

  public:
    explicit SlowestCardView(InsightsActions actions, QWidget* parent = nullptr);

    void showContent(const InsightsDashboardContent& content) override;

    const InsightCard& card() const { return *card_; }
    RankedList& list() { return *list_; }

  private:
    InsightsActions actions_;
    InsightCard* card_;
    RankedList* list_;
};

}  // namespace korvane
