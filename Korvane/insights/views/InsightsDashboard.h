#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>
#include <map>
#include <optional>
#include <vector>

#include "Korvane/insights/InsightsActions.h"
#include "Korvane/insights/InsightsDashboardContent.h"
#include "Korvane/insights/views/InsightsCardFactory.h"

namespace korvane {

// The scrolling body of the statistics page: a header line (the period's dates and the
// state of its snapshot), then the empty state or the summary tiles and the cards, in one
// column below 760 pixels of width and with half-width cards paired from 760 on. The card
// views are rebuilt only when the columns or the card list change, so they keep their view
// state across updates.
class InsightsDashboard : public QScrollArea {
    Q_OBJECT

  public:
    // `factory` outlives the dashboard.
    InsightsDashboard(const InsightsCardFactory& factory, InsightsActions actions,
                      QWidget* parent = nullptr);

    void setContent(InsightsDashboardContent content);

    int columns() const { return columns_; }
    const InsightsDashboardContent& content() const { return content_; }
    // The view of `card`, none when the card is not shown.
    InsightsCardView* cardView(InsightsDashboardCard card) const;
    // The rows as laid out, each one or two cards.
    const std::vector<std::vector<InsightsDashboardCard>>& rows() const { return rows_; }
    const QLabel& statusLabel() const { return *status_; }
    const QLabel& dateRangeLabel() const { return *dateRange_; }
    bool showsEmptyState() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void layoutCards();
    void showContent();
    // The body's height for its width, at least the viewport's.
    int fittedBodyHeight() const;

    const InsightsCardFactory& factory_;
    InsightsActions actions_;
    InsightsDashboardContent content_;
    int columns_ = 0;
    std::vector<InsightsDashboardCard> shownCards_;
    std::vector<std::vector<InsightsDashboardCard>> rows_;
    std::map<InsightsDashboardCard, InsightsCardView*> views_;
    QWidget* body_;
    QLabel* dateRange_;
    QProgressBar* progress_;
    QLabel* status_;
    QWidget* emptyState_;
    InsightsCardView* tiles_;
    QWidget* cardsArea_;
    QVBoxLayout* cardsLayout_;
    std::vector<QWidget*> rowWidgets_;
    bool refitPending_ = false;
};

}  // namespace korvane
