/*
 * Fills an InsightsCardFactory with a creator for the summary tiles and one for each dashboard
 * card kind listed below. Each creator gets the actions and a parent widget and returns a new view
 * for that parent. The programs, directories, new-tools, most-failed, corrections and slowest
 * views are given the actions; the other creators ignore them. dashboardCardFactory builds a fresh
 * factory and registers all of these in one call.
 */
#include "Korvane/insights/views/DashboardCards.h"

#include "Korvane/insights/views/ActivityCardView.h"
#include "Korvane/insights/views/CalendarCardView.h"
#include "Korvane/insights/views/CorrectionsCardView.h"
#include "Korvane/insights/views/DirectoriesCardView.h"
#include "Korvane/insights/views/ExitCodesCardView.h"
#include "Korvane/insights/views/HeatmapCardView.h"
#include "Korvane/insights/views/MachinesCardView.h"
#include "Korvane/insights/views/MostFailedCardView.h"
#include "Korvane/insights/views/NewToolsCardView.h"
#include "Korvane/insights/views/SlowestCardView.h"
#include "Korvane/insights/views/SummaryTilesView.h"
#include "Korvane/insights/views/TimeByProgramCardView.h"
#include "Korvane/insights/views/TopProgramsCardView.h"

namespace korvane {

void registerDashboardCards(InsightsCardFactory& factory, const Clock& clock) {
    using Card = InsightsDashboardCard;
    factory.registerTiles(
        [](const InsightsActions&, QWidget* parent) { return new SummaryTilesView(parent); });
    factory.registerCard(Card::activity, [](const InsightsActions&, QWidget* parent) {
        return new ActivityCardView(parent);
    });
    // The creator captures `clock` by reference, so the clock must outlive the factory and every
    // later call of this creator. The day is read each time a heat map is created, not at
    // registration, so a card created after midnight gets the new day.
    factory.registerCard(Card::heatmap, [&clock](const InsightsActions&, QWidget* parent) {
        // duration<double> counts seconds by default, so Date gets the wall time as seconds since
        // the epoch, with the fraction kept.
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
    factory.registerCard(Card::exitCodes, [](const InsightsActions&, QWidget* parent) {
        return new ExitCodesCardView(parent);
    });
    factory.registerCard(Card::mostFailed, [](const InsightsActions& actions, QWidget* parent) {
        return new MostFailedCardView(actions, parent);
    });
    factory.registerCard(Card::corrections, [](const InsightsActions& actions, QWidget* parent) {
        return new CorrectionsCardView(actions, parent);
    });
    factory.registerCard(Card::timeByProgram, [](const InsightsActions&, QWidget* parent) {
        return new TimeByProgramCardView(parent);
    });
    factory.registerCard(Card::slowest, [](const InsightsActions& actions, QWidget* parent) {
        return new SlowestCardView(actions, parent);
    });
    factory.registerCard(Card::machines, [](const InsightsActions&, QWidget* parent) {
        return new MachinesCardView(parent);
    });
}

// The factory is returned by value, but its heat map creator still refers to `clock`, which the
// caller must keep alive.
InsightsCardFactory dashboardCardFactory(const Clock& clock) {
    InsightsCardFactory factory;
    registerDashboardCards(factory, clock);
    return factory;
}

}  // namespace korvane
