#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KorvaneKit/insights/Correction.h"
#include "KorvaneKit/insights/InsightsActivity.h"
#include "KorvaneKit/insights/InsightsCard.h"
#include "KorvaneKit/insights/InsightsRecords.h"
#include "KorvaneKit/insights/ProgramTrends.h"
#include "KorvaneKit/support/Date.h"

namespace korvane {

// Every statistic of one period as the dashboard shows it, one optional value per card: none
// when the card was not computed or its query failed.
struct InsightsSnapshot {
    std::optional<Date> computedAt;
    std::optional<InsightsSummary> summary;
    std::optional<InsightsActivity> activity;
    std::optional<std::vector<ExitCodeCount>> exitCodes;
    std::optional<std::vector<FailedCommand>> mostFailed;
    std::optional<std::vector<SlowCommand>> slowest;
    std::optional<std::vector<ProgramTime>> timeByProgram;
    std::optional<std::vector<Correction>> corrections;  // likely fixes only
    std::optional<ProgramTrends> programs;
    std::optional<std::vector<DirectoryUsage>> topDirectories;
    std::optional<std::vector<NamedCount>> hosts;
    std::optional<std::vector<NamedCount>> shells;
    std::optional<std::vector<NewTool>> newTools;  // none for a period without a start
    // The cards whose last query failed while they had nothing earlier to show, with the
    // failure's description: their fields hold the empty value, which is not what the history
    // holds.
    std::map<InsightsCard, std::string> failures;

    bool operator==(const InsightsSnapshot&) const = default;
};

}  // namespace korvane
