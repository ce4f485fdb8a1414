#pragma once

#include <QGridLayout>
#include <QLabel>
#include <vector>

#include "Korvane/insights/InsightsActions.h"
#include "Korvane/insights/TopProgramsCardModel.h"
#include "Korvane/insights/views/InsightCard.h"
#include "Korvane/insights/views/InsightsCardFactory.h"

namespace korvane {

// The "Top Programs" card: program, sparkline, commands and share in four columns; each name
// opens the command menu for the full name.
class TopProgramsCardView final : public InsightsCardView {
    Q_OBJECT

  public:
    static constexpr int nameWidth = 200;

    TopProgramsCardView(InsightsActions actions, Calendar calendar, QWidget* parent = nullptr);

    void showContent(const InsightsDashboardContent& content) override;

    const InsightCard& card() const { return *card_; }
    // The name labels, in list order.
    const std::vector<QLabel*>& nameLabels() const { return names_; }
    // The share labels, in list order.
    const std::vector<QLabel*>& shareLabels() const { return shares_; }

  private:
    void rebuild(const TopProgramsCardModel& model);

    InsightsActions actions_;
    Calendar calendar_;
    InsightCard* card_;
    QWidget* body_;
    std::vector<QLabel*> names_;
    std::vector<QLabel*> shares_;
    std::optional<ProgramTrends> shown_;
    std::optional<int64_t> shownTotal_;
};

}  // namespace korvane
