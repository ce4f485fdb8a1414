#pragma once

#include "Korvane/insights/views/RankedCardView.h"

namespace korvane {

// The corrections card: each row a failed command over the command that fixed it; only the
// fix has a menu, which shows it in the history or copies it.
class CorrectionsCardView final : public RankedCardView {
    Q_OBJECT

  public:
    explicit CorrectionsCardView(InsightsActions actions, QWidget* parent = nullptr);

    void showContent(const InsightsDashboardContent& content) override;
};

}  // namespace korvane
