#pragma once

#include <QComboBox>
#include <QStackedLayout>
#include <QToolButton>
#include <QWidget>

#include "Korvane/insights/InsightsActions.h"
#include "Korvane/insights/StatisticsPageModel.h"
#include "Korvane/insights/views/InsightsCardFactory.h"
#include "Korvane/insights/views/InsightsDashboard.h"

namespace korvane {

// The Statistics page of a main window: the dashboard of the stored period. Its period picker
// and Refresh button belong in the window's toolbar, which shows them only while the page is
// shown; Ctrl+R and F5 work only on this page.
//
// The dashboards of the last few periods shown stay built: going back to one of them updates
// it only where its content changed, so switching between cached periods rebuilds no cards.
// The scroll position carries over to the period shown next. A dashboard built or updated for
// a switch builds the cards in sight at once and the others in later turns of the event loop.
class StatisticsPage : public QWidget {
    Q_OBJECT

  public:
    // `store`, `defaults` and `factory` outlive the page.
    StatisticsPage(InsightsStore& store, UserDefaults& defaults, const InsightsCardFactory& factory,
                   InsightsActions actions, QWidget* parent = nullptr);

    StatisticsPageModel& model() { return model_; }
    // The dashboard of the shown period.
    InsightsDashboard& dashboard() { return *dashboards_.front(); }
    // How many periods keep their dashboard built.
    static constexpr size_t keptDashboards = 3;
    // The toolbar's items; the window places them.
    QComboBox* periodPicker() const { return picker_; }
    QToolButton* refreshButton() const { return refresh_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void showPicker();
    void showContent();
    void pickerActivated(int index);

    const InsightsCardFactory& factory_;
    InsightsActions actions_;
    StatisticsPageModel model_;
    QStackedLayout* stack_;
    // The dashboards built, the shown one first, then by when they were last shown.
    std::vector<InsightsDashboard*> dashboards_;
    QComboBox* picker_;
    QToolButton* refresh_;
};

}  // namespace korvane
