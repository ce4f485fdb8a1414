/*
 * Ties one period's dashboard to the statistics store. The constructor shows the store's current
 * snapshot and refreshing state, then shows them again on each relevant store signal. Each show of
 * the host asks the store to refresh the period.
 */
#include "Korvane/insights/views/InsightsDashboardHost.h"

#include <QVBoxLayout>

namespace korvane {

InsightsDashboardHost::InsightsDashboardHost(InsightsStore& store,
                                             const InsightsCardFactory& factory,
                                             InsightsActions actions, InsightsPeriod period,
                                             QWidget* parent)
    : QWidget(parent), store_(store), period_(period) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    dashboard_ = new InsightsDashboard(factory, std::move(actions), this);
    layout->addWidget(dashboard_);
    const QString raw = QString::fromStdString(period_.rawValue());
    // The raw value is computed once and captured by copy, so snapshot changes for other periods
    // are ignored here.
    connect(&store_, &InsightsStore::snapshotChanged, this, [this, raw](const QString& changed) {
        if (changed == raw) {
            showStore();
        }
    });
    // The lambda ignores which period changed, so every refreshing change shows this dashboard
    // again.
    connect(&store_, &InsightsStore::refreshingChanged, this, [this] { showStore(); });
    showStore();
}

void InsightsDashboardHost::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    store_.refresh(period_, maximumAge);
}

void InsightsDashboardHost::showStore() {
    // setContent builds and updates every card at once, not just those in sight.
    dashboard_->setContent(
        InsightsDashboardContent(period_, store_.snapshot(period_), store_.isRefreshing(period_)));
}

}  // namespace korvane
