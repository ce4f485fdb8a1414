#pragma once

#include <optional>
#include <string>
#include <vector>

#include "KorvaneKit/insights/InsightsCard.h"
#include "KorvaneKit/storage/DatabaseValue.h"
#include "KorvaneKit/support/Date.h"

namespace korvane {

// One statistics statement: its SQL and the values of its "?" markers, in order. Run it with
// DataService::query(query.sql, query.arguments, stopToken).
struct InsightsQuery {
    std::string sql;
    std::vector<DatabaseValue> arguments;
    // Whether it reads the tally of its period (InsightsTallyTable), which a connection reads
    // once for all such statements: they all go to one connection, the others take the rest.
    bool readsTally = false;

    bool operator==(const InsightsQuery&) const = default;
};

// The statistics statements over the history table for one period [start, end). Builds
// texts and arguments only; it never touches a database. Every statement counts live rows
// only (a non-empty command, not a tombstone), and the bounds are bound as whole seconds
// since 1970, truncated toward zero.
class InsightsQueries {
  public:
    // How the statements read the table. `indexed`, the form to use, reads the cards that
    // count runs by their values from one tally of the period's runs (InsightsTallyTable),
    // the hours from the quarter-hour counts and the corrections along the session index;
    // `plain` gives each statement as first written, one pass over the rows with no regard
    // for indexes, the reference the indexed form must equal.
    enum class Form { indexed, plain };

    InsightsQueries(std::optional<Date> start, std::optional<Date> end, Form form = Form::indexed)
        : start_(start), end_(end), form_(form) {}

    const std::optional<Date>& start() const { return start_; }
    const std::optional<Date>& end() const { return end_; }

    // A run with an exit code that failed: neither 0 nor an interrupted code.
    static const std::string& failurePredicate();
    // A run that counts in duration statistics: 0 < elapsed <= 3600 seconds and not
    // interrupted (a run without an exit code counts).
    static const std::string& timedPredicate();

    // "AND timestamp >= ? " when start is set, then "AND timestamp < ?" when end is set.
    std::string periodClause() const;
    // The bounds that are set, start first, as whole seconds.
    std::vector<DatabaseValue> periodArguments() const;

    // One row: commands, succeeded, failed, interrupted, total timed seconds, timed commands,
    // distinct commands, distinct non-empty directories.
    InsightsQuery summary() const;
    // Per local hour with runs: "YYYY-MM-DD HH", total, succeeded, failed, interrupted, in
    // slot order. The indexed form reads whole quarter hours from the quarter-hour run counts.
    InsightsQuery hourSlots() const;
    // The 12 most frequent non-zero exit codes: code, count.
    InsightsQuery exitCodes() const;
    // The 20 commands (trimmed) that failed most: command, fails, runs.
    InsightsQuery mostFailed() const;
    // The 20 slowest commands with at least 3 timed runs: command, average, maximum, runs.
    InsightsQuery slowest() const;
    // Runs per local day "YYYY-MM-DD" of the 10 most used programs: program, day, runs.
    InsightsQuery programDays() const;
    // The 8 programs with the most timed seconds: program, total seconds, timed runs.
    InsightsQuery timeByProgram() const;
    // Failed commands followed in the same session by a different, successful one:
    // failed, next, times; at most 200 rows, most frequent first.
    InsightsQuery corrections() const;
    // The 20 most used working directories: directory, runs.
    InsightsQuery topDirectories() const;
    // The 8 most used hosts: host, runs.
    InsightsQuery hosts() const;
    // The 8 most used shells: shell, runs.
    InsightsQuery shells() const;
    // Programs first used in the period (at least 3 runs, one success, none before it, and
    // some history before it): program, first use (seconds), runs; at most 12 rows. None
    // when the period has no start.
    std::optional<InsightsQuery> newTools() const;

    // The plain statement of a card the tally covers (InsightsTally) as its groups: without
    // its ORDER BY and LIMIT, each group once, in the order of its GROUP BY; programDays gives
    // the runs of every named program by day. None for a card the tally does not cover, and
    // for newTools without a start.
    std::optional<InsightsQuery> plainGroups(InsightsCard card) const;
    // The runs with a time after 1970 of every named program, in the order of the program:
    // what programDays picks its most used programs from.
    InsightsQuery plainProgramRuns() const;
    // The ORDER BY and LIMIT that pick a card's rows from its groups, by the column names that
    // both the plain and the tallied statement give them; empty where there is none. Equal
    // counts are ordered by their value, outright: left to SQLite, their order would follow
    // the plan it picks, and the two forms read their groups differently.
    static std::string ordering(InsightsCard card);
    // The runs per local hour slot with timestamp >= ?1 (and < ?2 where `bounded`), as the
    // hour-slots card counts them, grouped by slot.
    static std::string hourSlotRuns(bool bounded);

    // The statement of `card`, the one its member function above builds; none where that
    // gives none.
    std::optional<InsightsQuery> card(InsightsCard card) const;

    // The run statistics of exactly `command` over the whole history: runs, succeeded,
    // failed, interrupted, first and last run, average timed seconds, distinct directories,
    // distinct hosts.
    static InsightsQuery commandStats(const std::string& command);

  private:
    // `card` read from the tally of the period's runs (InsightsTallyTable), which one
    // connection reads once for all such cards.
    InsightsQuery tallied(InsightsCard card) const;
    // hourSlots from the quarter-hour run counts; none where the period holds no whole
    // quarter hour or a bound is not a representable time.
    std::optional<InsightsQuery> hourSlotsFromQuarters() const;
    // corrections from the failed runs, each paired with the next run of its session along
    // the session-order index.
    InsightsQuery correctionsFromFailures() const;
    // The runs of each non-empty value of `column`, in the order of the value.
    InsightsQuery countsBy(const std::string& column, const std::string& countName) const;
    // The plain groups of `card` with its ordering: the card's plain statement.
    InsightsQuery ordered(InsightsCard card) const;
    // newTools' candidates that were never used before the period, in the order of the
    // program (needs a start).
    InsightsQuery newToolGroups() const;

    std::optional<Date> start_;
    std::optional<Date> end_;
    Form form_;
};

}  // namespace korvane
