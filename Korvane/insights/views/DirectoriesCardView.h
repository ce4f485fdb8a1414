#pragma once

#include "Korvane/insights/views/RankedCardView.h"

namespace korvane {

// The busiest-directories card: a ranked list of directories, each row's menu showing the
// history of its directory or copying its full path.
class DirectoriesCardView final : public RankedCardView {
    Q_OBJECT

  public:
    explicit DirectoriesCardView(InsightsActions actions, QWidget* parent = nullptr);

    void showContent(const InsightsDashboardContent& content) override;
};

}  // namespace korvane
