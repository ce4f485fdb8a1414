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
// column below 760 pixels of width and with half-width cards paired from 760 on. The rows are
// laid out again only when the columns or the card list change, from the first row that
// changes on; card views move between rows rather than being made again, so they keep their
// view state across updates. No cards show until the first content is given.
//
// A switch of period (`showPeriod`) builds and updates only the cards in sight at once; those
// out of sight follow one a turn of the event loop, once the dashboard has been painted, so
// that the cards in sight show without waiting for the rest.
class InsightsDashboard : public QScrollArea {
    Q_OBJECT

  public:
    // `factory` outlives the dashboard.
    InsightsDashboard(const InsightsCardFactory& factory, InsightsActions actions,
                      QWidget* parent = nullptr);

    // Shows `content`, building and updating every card at once.
    void setContent(InsightsDashboardContent content);
    // Shows `content` scrolled to `scrolled` (as far as the content allows): the cards in sight
    // are built or updated now, the others in later turns of the event loop once the
    // dashboard has been painted. A hidden dashboard does this when it shows; one hidden while
    // cards wait builds them once it shows and is painted again.
    void showPeriod(InsightsDashboardContent content, int scrolled);
    // Whether cards still wait to be built or updated.
    bool hasPendingCards() const { return !pending_.empty() || scrolledOnShow_.has_value(); }

    int columns() const { return columns_; }
    const InsightsDashboardContent& content() const { return content_; }
    // The view of `card`, none when the card is not shown or not built yet.
    InsightsCardView* cardView(InsightsDashboardCard card) const;
    // The rows as laid out, each one or two cards.
    const std::vector<std::vector<InsightsDashboardCard>>& rows() const { return rows_; }
    const QLabel& statusLabel() const { return *status_; }
    const QLabel& dateRangeLabel() const { return *dateRange_; }
    bool showsEmptyState() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The rows of body coordinates that the viewport shows.
    struct Sight {
        int top;
        int bottom;
    };

    // Lays the cards out in rows; with `sight`, only the rows in it get their views built and
    // updated, the others are left pending.
    void layoutCards(std::optional<Sight> sight = std::nullopt);
    // Builds or updates the cards in sight when scrolled to `scrolled`, leaving the others
    // pending, and scrolls there.
    void showInSight(int scrolled);
    // Leaves the views of the laid-out rows below `sight` pending and updates the others.
    void updateInSight(Sight sight);
    void showHeader();
    void showContent();
    // Shows the content in the view of `card`, and why the card failed if it did.
    void giveContent(InsightsDashboardCard card, InsightsCardView& view);
    // Builds or updates the first pending card, then yields to the event loop if any remain.
    void buildPendingCards();
    // Builds the view of `card` into its laid-out row and shows the content in it.
    InsightsCardView* buildCard(InsightsDashboardCard card);
    void schedulePendingCards();
    // Where the cards area starts in the body when laid out at `width`.
    int cardsTop(int width) const;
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
    QVBoxLayout* column_;
    QHBoxLayout* header_;
    QLabel* dateRange_;
    QProgressBar* progress_;
    QLabel* status_;
    QWidget* emptyState_;
    InsightsCardView* tiles_;
    QWidget* cardsArea_;
    QVBoxLayout* cardsLayout_;
    std::vector<QWidget*> rowWidgets_;
    bool refitPending_ = false;
    bool hasContent_ = false;
    // Where a period shown while hidden is scrolled to once the dashboard shows.
    std::optional<int> scrolledOnShow_;
    // Cards whose views wait to be built or updated, in the order of the rows.
    std::vector<InsightsDashboardCard> pending_;
    bool pendingScheduled_ = false;
    // Counts the layouts, so that a turn scheduled for an earlier one builds nothing.
    unsigned layoutGeneration_ = 0;
};

}  // namespace korvane
