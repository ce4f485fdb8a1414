#pragma once

#include <QWidget>
#include <optional>
#include <vector>

#include "Korvane/insights/InsightsActions.h"
#include "Korvane/insights/views/InsightCard.h"
#include "Korvane/insights/views/InsightsCardFactory.h"
#include "KorvaneKit/insights/InsightsRecords.h"

namespace korvane {

// The new-tools card: its chips flow into rows; each chip's menu searches for or copies its
// program word.
class NewToolsCardView final : public InsightsCardView {
    Q_OBJECT

  public:
    explicit NewToolsCardView(InsightsActions actions, QWidget* parent = nullptr);

    void showContent(const InsightsDashboardContent& content) override;

    const InsightCard& card() const { return *card_; }
    // The chips shown, in order.
    QList<QWidget*> chips() const;

  private:
    InsightsActions actions_;
    InsightCard* card_;
    QWidget* flow_;
    std::optional<std::vector<NewTool>> shownTools_;
};

}  // namespace korvane
