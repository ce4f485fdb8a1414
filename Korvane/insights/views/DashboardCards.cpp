#include "Korvane/insights/views/DashboardCards.h"

#include "Korvane/insights/views/ActivityCardView.h"
#include "Korvane/insights/views/CalendarCardView.h"
#include "Korvane/insights/views/DirectoriesCardView.h"
#include "Korvane/insights/views/HeatmapCardView.h"
#include "Korvane/insights/views/NewToolsCardView.h"
#include "Korvane/insights/views/SummaryTilesView.h"
#include "Korvane/insights/views/TopProgramsCardView.h"

namespace korvane {

void registerDashboardCards(InsightsCardFactory& factory, const Clock& clock) {
    using Card = InsightsDashboardCard;
    factory.registerTiles(
        [](const InsightsActions&, QWidget* parent) { return new SummaryTilesView(parent); });
    factory.registerCard(Card::activity, [](const InsightsActions&, QWidget* parent) {
        return new ActivityCardView(parent);
    });
    factory.registerCard(Card::heatmap, [&clock](const InsightsActions&, QWidget* parent) {
        const Date today(std::chrono::duration<double>(clock.wallNow().time_since_epoch()));
        return new HeatmapCardView(Calendar::current(), today, parent);
    });
    factory.registerCard(Card::calendar, [](const InsightsActions&, QWidget* parent) {
        return new CalendarCardView(Calendar::current(), parent);
    });
    factory.registerCard(Card::programs, [](const InsightsActions& actions, QWidget* parent) {
        return new TopProgramsCardView(actions, Calendar::current(), parent);
    });
    factory.registerCard(Card::directories, [](const InsightsActions& actions, QWidget* parent) {
        return new DirectoriesCardView(actions, parent);
    });
    factory.registerCard(Card::newTools, [](const InsightsActions& actions, QWidget* parent) {
        return new NewToolsCardView(actions, parent);
    });
}

InsightsCardFactory dashboardCardFactory(const Clock& clock) {
    InsightsCardFactory factory;
    registerDashboardCards(factory, clock);
    return factory;
}

}  // namespace korvane
