#pragma once

#include <QWidget>

#include "Korvane/insights/InsightsStore.h"
#include "Korvane/insights/views/InsightsDashboard.h"

namespace korvane {

// The dashboard of one period, fed by the statistics store: a page shows it, and each time
// it is shown it refreshes a snapshot older than the maximum age (300 s).
class InsightsDashboardHost : public QWidget {
    Q_OBJECT

  public:
    static constexpr double maximumAge = 300;

    // `store` and `factory` outlive the host.
    InsightsDashboardHost(InsightsStore& store, const InsightsCardFactory& factory,
                          InsightsActions actions, InsightsPeriod period,
                          QWidget* parent = nullptr);

    InsightsDashboard& dashboard() { return *dashboard_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void showStore();

    InsightsStore& store_;
    InsightsPeriod period_;
    InsightsDashboard* dashboard_;
};

}  // namespace korvane
