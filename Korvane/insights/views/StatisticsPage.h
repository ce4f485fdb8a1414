#pragma once

#include <QComboBox>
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
class StatisticsPage : public QWidget {
    Q_OBJECT

  public:
    // `store`, `defaults` and `factory` outlive the page.
    StatisticsPage(InsightsStore& store, UserDefaults& defaults, const InsightsCardFactory& factory,
                   InsightsActions actions, QWidget* parent = nullptr);

    StatisticsPageModel& model() { return model_; }
    InsightsDashboard& dashboard() { return *dashboard_; }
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

    StatisticsPageModel model_;
    InsightsDashboard* dashboard_;
    QComboBox* picker_;
    QToolButton* refresh_;
};

}  // namespace korvane
