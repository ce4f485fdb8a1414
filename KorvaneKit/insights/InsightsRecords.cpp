/*
 * Reads the result rows of the statistics queries into the card records and derives their ratios.
 * Each fromRow checks the row's length and the kind of its identifying cell, then reads the other
 * cells through the lenient insightsRowValues conversions, so a wrong kind there reads as zero
 * rather than dropping the row. List-card readers give none for a rejected row; the summary and
 * command-stats readers, whose card always shows a value, give default zeros instead.
 */
#include "KorvaneKit/insights/InsightsRecords.h"

#include <cmath>

#include "KorvaneKit/insights/InsightsRowValues.h"
#include "KorvaneKit/platform/Paths.h"

namespace korvane {

using insightsRowValues::integer;
using insightsRowValues::real;

std::optional<double> InsightsSummary::successRate() const {
    // Interrupted runs and runs without an exit code count in neither term: 8 succeeded and 2
    // failed give 0.8, whatever the interrupted count.
    const int64_t decided = succeeded + failed;
    if (decided < 1) {
        return std::nullopt;
    }
    return static_cast<double>(succeeded) / static_cast<double>(decided);
}

std::optional<double> InsightsSummary::averageSeconds() const {
    if (timedCommands < 1) {
        return std::nullopt;
    }
    return static_cast<double>(totalSeconds) / static_cast<double>(timedCommands);
}

InsightsSummary InsightsSummary::fromRow(InsightsRow row) {
    if (row.size() < 8) {
        return {};
    }
    return {integer(row[0]), integer(row[1]), integer(row[2]), integer(row[3]),
            integer(row[4]), integer(row[5]), integer(row[6]), integer(row[7])};
}

std::optional<ExitCodeCount> ExitCodeCount::fromRow(InsightsRow row) {
    // Only an integer code is accepted; a code stored as a real rejects the row instead of being
    // truncated.
    if (row.size() < 2 || !row[0].number()) {
        return std::nullopt;
    }
    return ExitCodeCount{*row[0].number(), integer(row[1])};
}

double FailedCommand::failureRate() const {
    if (runs < 1) {
        return 0;
    }
    return static_cast<double>(fails) / static_cast<double>(runs);
}

int64_t FailedCommand::successPercent() const {
    if (runs < 1) {
        return 0;
    }
    // Example: 3 runs with 1 fail give 66.67, rounded to 67.
    const double percent = static_cast<double>(runs - fails) / static_cast<double>(runs) * 100.0;
    return static_cast<int64_t>(std::round(percent));
}

std::optional<FailedCommand> FailedCommand::fromRow(InsightsRow row) {
    if (row.size() < 3 || row[0].textPointer() == nullptr) {
        return std::nullopt;
    }
    return FailedCommand{*row[0].textPointer(), integer(row[1]), integer(row[2])};
}

std::optional<SlowCommand> SlowCommand::fromRow(InsightsRow row) {
    if (row.size() < 4 || row[0].textPointer() == nullptr) {
        return std::nullopt;
    }
    return SlowCommand{*row[0].textPointer(), real(row[1]), real(row[2]), integer(row[3])};
}

std::optional<ProgramTime> ProgramTime::fromRow(InsightsRow row) {
    // An empty program name is rejected here, unlike the host and shell names that namedCount
    // reads.
    if (row.size() < 3 || row[0].textPointer() == nullptr || row[0].textPointer()->empty()) {
        return std::nullopt;
    }
    return ProgramTime{*row[0].textPointer(), real(row[1]), integer(row[2])};
}

namespace {

// The one reading shared by directories, hosts and shells: a text and a count.
std::optional<std::pair<std::string, int64_t>> namedCount(InsightsRow row) {
    if (row.size() < 2 || row[0].textPointer() == nullptr) {
        return std::nullopt;
    }
    return std::pair(*row[0].textPointer(), integer(row[1]));
}

}  // namespace

std::string DirectoryUsage::abbreviatedPath() const {
    return abbreviatingUserHome(path);
}

std::optional<DirectoryUsage> DirectoryUsage::fromRow(InsightsRow row) {
    const auto read = namedCount(row);
    if (!read) {
        return std::nullopt;
    }
    return DirectoryUsage{read->first, read->second};
}

std::optional<NamedCount> NamedCount::fromRow(InsightsRow row) {
    const auto read = namedCount(row);
    if (!read) {
        return std::nullopt;
    }
    return NamedCount{read->first, read->second};
}

std::optional<NewTool> NewTool::fromRow(InsightsRow row) {
    if (row.size() < 3 || row[0].textPointer() == nullptr || !row[1].number()) {
        return std::nullopt;
    }
    return NewTool{*row[0].textPointer(), *row[1].date(), integer(row[2])};
}

CommandRunStats CommandRunStats::fromRow(InsightsRow row) {
    if (row.size() < 9) {
        return {};
    }
    std::optional<double> average;
    // Only a numeric cell sets the average; a Null, as SQL AVG gives over no timed runs, stays
    // none rather than reading as 0.
    if (row[6].number() || row[6].real()) {
        average = real(row[6]);
    }
    return {integer(row[0]), integer(row[1]), integer(row[2]), integer(row[3]), row[4].date(),
            row[5].date(),   average,         integer(row[7]), integer(row[8])};
}

}  // namespace korvane
