#pragma once

#include "Korvane/insights/views/InsightsCardFactory.h"
#include "KorvaneQtSupport/Clock.h"

namespace korvane {

// Registers the summary tiles and the chart cards (activity, calendar, heat map, top
// programs) in `factory`; the heat map names its hours by the day `clock` reads.
void registerDashboardCards(InsightsCardFactory& factory, const Clock& clock);

// A factory with every card registered.
InsightsCardFactory dashboardCardFactory(const Clock& clock);

}  // namespace korvane
