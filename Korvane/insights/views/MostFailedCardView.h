#pragma once

#include "Korvane/insights/views/RankedCardView.h"

namespace korvane {

// The most-failed card: a ranked list of commands over bars of their failure rate; each
// row's menu shows the command in the history or copies it.
class MostFailedCardView final : public RankedCardView {
    Q_OBJECT

  public:
    explicit MostFailedCardView(InsightsActions actions, QWidget* parent = nullptr);

    void showContent(const InsightsDashboardContent& content) override;
};

}  // namespace korvane
