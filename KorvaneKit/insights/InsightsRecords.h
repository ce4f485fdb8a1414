#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "KorvaneKit/storage/DatabaseValue.h"
#include "KorvaneKit/support/Date.h"

// The figures of the statistics cards, each with the reader of one result row of its query
// in InsightsQueries. Readers never throw: a row of the wrong shape gives none (or zeros,
// where a card always has a value), so a changed query or a damaged cell costs one entry.
namespace korvane {

using InsightsRow = std::span<const DatabaseValue>;

// The totals of a period.
struct InsightsSummary {
    int64_t commands = 0;
    int64_t succeeded = 0;
    int64_t failed = 0;
    int64_t interrupted = 0;
    int64_t totalSeconds = 0;
    int64_t timedCommands = 0;
    int64_t uniqueCommands = 0;
    int64_t directories = 0;

    bool operator==(const InsightsSummary&) const = default;

    // Successes among runs that succeeded or failed (interrupted runs and runs without an
    // exit code are left out); none without such runs.
    std::optional<double> successRate() const;
    // The mean duration of the timed runs; none without timed runs.
    std::optional<double> averageSeconds() const;

    // From a row of InsightsQueries::summary; all zeros for a row of fewer than 8 cells.
    static InsightsSummary fromRow(InsightsRow row);
};

struct ExitCodeCount {
    int64_t code = 0;
    int64_t count = 0;

    bool operator==(const ExitCodeCount&) const = default;
    int64_t id() const { return code; }

    // Needs 2 cells, the first an integer.
    static std::optional<ExitCodeCount> fromRow(InsightsRow row);
};

struct FailedCommand {
    std::string command;
    int64_t fails = 0;
    int64_t runs = 0;

    bool operator==(const FailedCommand&) const = default;
    const std::string& id() const { return command; }
    // fails / runs; 0 without runs.
    double failureRate() const;
    // The share of runs that did not fail, in whole percent (halves round away from zero);
    // 0 without runs.
    int64_t successPercent() const;

    // Needs 3 cells, the first a text.
    static std::optional<FailedCommand> fromRow(InsightsRow row);
};

struct SlowCommand {
    std::string command;
    double averageSeconds = 0;
    double maxSeconds = 0;
    int64_t runs = 0;

    bool operator==(const SlowCommand&) const = default;
    const std::string& id() const { return command; }

    // Needs 4 cells, the first a text.
    static std::optional<SlowCommand> fromRow(InsightsRow row);
};

struct ProgramTime {
    std::string program;
    double totalSeconds = 0;
    int64_t runs = 0;

    bool operator==(const ProgramTime&) const = default;
    const std::string& id() const { return program; }

    // Needs 3 cells, the first a non-empty text.
    static std::optional<ProgramTime> fromRow(InsightsRow row);
};

struct DirectoryUsage {
    std::string path;
    int64_t runs = 0;

    bool operator==(const DirectoryUsage&) const = default;
    const std::string& id() const { return path; }
    // The path with a leading home directory shown as "~".
    std::string abbreviatedPath() const;

    // Needs 2 cells, the first a text.
    static std::optional<DirectoryUsage> fromRow(InsightsRow row);
};

// A host or shell name with its runs.
struct NamedCount {
    std::string name;
    int64_t count = 0;

    bool operator==(const NamedCount&) const = default;
    const std::string& id() const { return name; }

    // Needs 2 cells, the first a text (an empty one included).
    static std::optional<NamedCount> fromRow(InsightsRow row);
};

struct NewTool {
    std::string program;
    Date firstUsed;
    int64_t runs = 0;

    bool operator==(const NewTool&) const = default;
    const std::string& id() const { return program; }

    // Needs 3 cells, the first a text and the second an integer (seconds since 1970).
    static std::optional<NewTool> fromRow(InsightsRow row);
};

// The statistics of every run of one exact command.
struct CommandRunStats {
    int64_t runs = 0;
    int64_t succeeded = 0;
    int64_t failed = 0;
    int64_t interrupted = 0;
    std::optional<Date> first;
    std::optional<Date> last;
    std::optional<double> averageElapsed;
    int64_t directories = 0;
    int64_t hosts = 0;

    bool operator==(const CommandRunStats&) const = default;

    // From the row of InsightsQueries::commandStats; zeros and nones for a row of fewer than
    // 9 cells.
    static CommandRunStats fromRow(InsightsRow row);
};

}  // namespace korvane
