#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <optional>

#include "Korvane/insights/InsightsActions.h"
#include "Korvane/insights/InsightsDashboardContent.h"

namespace korvane {

// A card (or the summary tiles) of the dashboard: it shows its slice of the content and keeps
// only its own view state (a selection, an expansion) between updates.
class InsightsCardView : public QWidget {
    Q_OBJECT

  public:
    using QWidget::QWidget;
    // Shows the card's field of the content's snapshot; called after every change.
    virtual void showContent(const InsightsDashboardContent& content) = 0;
    // Why the card could not be computed, or none: shown over whatever its content made of
    // it. The default shows it on the view's card.
    virtual void showFailure(const std::optional<QString>& failure);
    // The dashboard now lays its cards out in `columns` columns. Called whenever the count
    // changes, before the cards move, so that a view laid out by it follows at once.
    virtual void setDashboardColumns(int columns) { static_cast<void>(columns); }
};

// Builds the card views of the dashboard. A card without a builder of its own gets the
// generic card: its title in an InsightCard, loading until its field arrives, empty when the
// field holds nothing.
class InsightsCardFactory {
  public:
    using Make = std::function<InsightsCardView*(const InsightsActions&, QWidget* parent)>;

    void registerCard(InsightsDashboardCard card, Make make);
    void registerTiles(Make make);

    InsightsCardView* make(InsightsDashboardCard card, const InsightsActions& actions,
                           QWidget* parent) const;
    InsightsCardView* makeTiles(const InsightsActions& actions, QWidget* parent) const;

    // The card's title.
    static QString title(InsightsDashboardCard card);

  private:
    std::map<InsightsDashboardCard, Make> cards_;
    Make tiles_;
};

}  // namespace korvane
