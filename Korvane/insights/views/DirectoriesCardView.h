#pragma once

#include "Korvane/insights/InsightsActions.h"
#include "Korvane/insights/views/InsightCard.h"
#include "Korvane/insights/views/InsightsCardFactory.h"
#include "Korvane/insights/views/RankedList.h"

namespace korvane {

// The busiest-directories card: a ranked list of directories, each row's menu showing the
// history of its directory or copying its full path.
class DirectoriesCardView final : public InsightsCardView {
    Q_OBJECT

  public:
    explicit DirectoriesCardView(InsightsActions actions, QWidget* parent = nullptr);

    void showContent(const InsightsDashboardContent& content) override;

    const InsightCard& card() const { return *card_; }
    RankedList& list() { return *list_; }

  private:
    InsightsActions actions_;
    InsightCard* card_;
    RankedList* list_;
};

}  // namespace korvane
