#pragma once

#include "Korvane/insights/views/RankedCardView.h"

namespace korvane {

// The slowest-commands card: commands over bars of their average running time against the
// slowest; each row's menu shows the command in the history or copies it.
class SlowestCardView final : public RankedCardView {
    Q_OBJECT

  public:
    explicit SlowestCardView(InsightsActions actions, QWidget* parent = nullptr);

    void showContent(const InsightsDashboardContent& content) override;
};

}  // namespace korvane
