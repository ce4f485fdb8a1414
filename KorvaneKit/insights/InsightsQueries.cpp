/*
 * Builds the SQL text and the bound arguments of each dashboard card over the history table,
 * limited to live, undeleted runs inside [start_, end_). Every card has a plain form that groups
 * rows directly. When form_ is indexed, most cards instead read through InsightsTallyTable's
 * statement with two bound arguments, while hourSlots and corrections take their own indexed
 * routes. periodClause and periodArguments are always used together, so the placeholders and the
 * values line up in the same order. The ordered cards take plainGroups' grouping and append a
 * per-card ORDER BY and LIMIT.
 */
#include "KorvaneKit/insights/InsightsQueries.h"

#include "KorvaneKit/insights/CommandOutcome.h"
#include "KorvaneKit/insights/InsightsTallyTable.h"
#include "KorvaneKit/insights/QuarterHours.h"

namespace korvane {
namespace {

// The SQL list of the exit codes that CommandOutcome treats as interruptions, used after IN and
// NOT IN. Because failures exclude these codes, an interrupted run is counted neither as a success
// nor as a failure.
std::string interruptedList() {
    return std::string(CommandOutcome::interruptedSQLList);
}
// A live row: a recorded command that is not a tombstone.
std::string liveCommand() {
    return "cmd IS NOT NULL AND cmd <> ''";
}
std::string notDeleted() {
    // A row whose deleted column was never set, and so is NULL, counts as not deleted.
    return "(deleted IS NULL OR deleted = 0)";
}

// Bounds are bound as Unix seconds, because the statements read timestamp with 'unixepoch'.
DatabaseValue seconds(Date date) {
    return DatabaseValue::fromDateAsUnixTime(date);
}

// The hour-slots card's groups over the live runs that `dated` and `range` narrow: each local
// hour's runs, successes, failures and interruptions.
std::string hourSlotsWhere(const std::string& dated, const std::string& range) {
    // Each slot is the local date followed by a two-digit hour. SUM over a comparison adds 1 for
    // each true row, and a NULL exitCode adds nothing. `range` is pasted after a space, so it must
    // be empty or begin with AND.
    return "SELECT strftime('%Y-%m-%d %H', timestamp, 'unixepoch', 'localtime') AS slot,\n"
           "       COUNT(*),\n       SUM(exitCode = 0),\n       SUM(" +
           InsightsQueries::failurePredicate() + "),\n       SUM(exitCode IN " + interruptedList() +
           ")\nFROM history\nWHERE " + dated + " AND " + liveCommand() + " AND " + notDeleted() +
           " " + range + "\nGROUP BY slot";
}

}  // namespace

const std::string& InsightsQueries::failurePredicate() {
    // Built once on first use. A NULL exitCode makes the comparison NULL, so an unrecorded exit
    // code is never counted as a failure.
    static const std::string text = "exitCode <> 0 AND exitCode NOT IN " + interruptedList();
    return text;
}

const std::string& InsightsQueries::timedPredicate() {
    // Only durations in (0, 3600] seconds are timed, so runs longer than an hour and runs without
    // a duration do not skew sums or averages. NULL exit codes are kept explicitly, because NOT IN
    // on NULL yields NULL and would drop them.
    static const std::string text =
        "elapsed > 0 AND elapsed <= 3600 AND (exitCode IS NULL OR exitCode NOT IN " +
        interruptedList() + ")";
    return text;
}

// The start test comes first and ends in a space, so both tests join into one clause. The order
// matches periodArguments, and with no bounds the clause is empty.
std::string InsightsQueries::periodClause() const {
    std::string clause;
    if (start_) {
        clause += "AND timestamp >= ? ";
    }
    if (end_) {
        clause += "AND timestamp < ?";
    }
    return clause;
}

std::vector<DatabaseValue> InsightsQueries::periodArguments() const {
    std::vector<DatabaseValue> arguments;
    if (start_) {
        arguments.push_back(seconds(*start_));
    }
    if (end_) {
        arguments.push_back(seconds(*end_));
    }
    return arguments;
}

InsightsQuery InsightsQueries::summary() const {
    if (form_ == Form::indexed) {
        return tallied(InsightsCard::summary);
    }
    // Selects eight columns: runs, successes, failures, interruptions, total timed seconds, timed
    // runs, distinct commands and distinct non-empty directories. There is no timestamp > 0 test,
    // so undated runs still count here.
    return {"SELECT COUNT(*),\n       SUM(exitCode = 0),\n       SUM(" + failurePredicate() +
                "),\n       SUM(exitCode IN " + interruptedList() + "),\n       SUM(CASE WHEN " +
                timedPredicate() + " THEN elapsed END),\n       COUNT(CASE WHEN " +
                timedPredicate() +
                " THEN 1 END),\n       COUNT(DISTINCT cmd),\n       COUNT(DISTINCT CASE WHEN pwd "
                "<> '' THEN pwd END)\nFROM history\nWHERE " +
                liveCommand() + " AND " + notDeleted() + " " + periodClause(),
            periodArguments()};
}

InsightsQuery InsightsQueries::hourSlots() const {
    if (form_ == Form::indexed) {
        if (auto query = hourSlotsFromQuarters()) {
            return std::move(*query);
        }
    }
    // "timestamp > 0" drops runs with no usable time, since they have no local hour to fall into.
    return {hourSlotsWhere("timestamp > 0", periodClause()), periodArguments()};
}

std::optional<InsightsQuery> InsightsQueries::hourSlotsFromQuarters() const {
    // The quarters that lie wholly inside the period come from the quarter table, the other
    // runs row by row (quarterHourRows); a period without a whole quarter is read row by row.
    const auto secondsOf = [](const std::optional<Date>& date) {
        return date ? unixSeconds(*date) : std::nullopt;
    };
    const std::optional<int64_t> startSeconds = secondsOf(start_);
    const std::optional<int64_t> endSeconds = secondsOf(end_);
    // Returns none when a bound has no Unix-seconds form or the period holds no whole quarter.
    // hourSlots then falls back to the plain statement.
    if ((start_ && !startSeconds) || (end_ && !endSeconds) ||
        !wholeQuarters(startSeconds, endSeconds)) {
        return std::nullopt;
    }
    // Read through the tally's function, but not from the tally: any connection may take it.
    InsightsQuery query = tallied(InsightsCard::hourSlots);
    query.readsTally = false;
    return query;
}

// The numbered placeholders let the caller bind the start as ?1 and, when bounded, the end as ?2.
// A statement without a bound still needs a start argument.
std::string InsightsQueries::hourSlotRuns(bool bounded) {
    // "+": the index range is the one the bounds give, not the one from 1970 on.
    return hourSlotsWhere("+timestamp > 0", std::string("AND timestamp >= ?1") +
                                                (bounded ? " AND timestamp < ?2" : ""));
}

InsightsQuery InsightsQueries::exitCodes() const {
    if (form_ == Form::indexed) {
        return tallied(InsightsCard::exitCodes);
    }
    return ordered(InsightsCard::exitCodes);
}

InsightsQuery InsightsQueries::mostFailed() const {
    if (form_ == Form::indexed) {
        return tallied(InsightsCard::mostFailed);
    }
    return ordered(InsightsCard::mostFailed);
}

InsightsQuery InsightsQueries::slowest() const {
    if (form_ == Form::indexed) {
        return tallied(InsightsCard::slowest);
    }
    return ordered(InsightsCard::slowest);
}

InsightsQuery InsightsQueries::programDays() const {
    if (form_ == Form::indexed) {
        return tallied(InsightsCard::programDays);
    }
    // usage is computed once and reused by both steps. top keeps the 10 programs with the most
    // runs, with ties broken by program name descending. The final step returns per-day counts for
    // those 10 programs only, so its rows already hold every day of each kept program.
    return {
        "WITH usage AS MATERIALIZED (\n    SELECT korvane_program(cmd) AS program, "
        "DATE(timestamp, 'unixepoch', 'localtime') AS day\n    FROM history\n    WHERE "
        "timestamp > 0 AND " +
            liveCommand() + " AND " + notDeleted() + " " + periodClause() +
            "\n),\ntop AS MATERIALIZED (\n    SELECT program, COUNT(*) AS n FROM usage WHERE "
            "program <> '' GROUP BY program ORDER BY n DESC, program DESC LIMIT 10\n)\nSELECT "
            "u.program, "
            "u.day, COUNT(*)\nFROM usage AS u JOIN top AS t ON t.program = u.program\nGROUP "
            "BY u.program, u.day",
        periodArguments()};
}

InsightsQuery InsightsQueries::timeByProgram() const {
    if (form_ == Form::indexed) {
        return tallied(InsightsCard::timeByProgram);
    }
    return ordered(InsightsCard::timeByProgram);
}

InsightsQuery InsightsQueries::corrections() const {
    if (form_ == Form::indexed) {
        return correctionsFromFailures();
    }
    // Before LEAD runs, rows are filtered to live runs of the period that have a session. Each run
    // is then paired with the next such run of its session, ordered by timestamp, histId and id. A
    // pair counts when the first run failed, the next succeeded and the next is a different
    // non-empty command. The statement returns the 200 most frequent pairs.
    return {
        "WITH seq AS (\n    SELECT cmd, exitCode,\n           LEAD(cmd) OVER w AS nextCmd,\n"
        "           LEAD(exitCode) OVER w AS nextExit\n    FROM history\n    WHERE " +
            liveCommand() + " AND sessionId IS NOT NULL AND sessionId <> '' AND " + notDeleted() +
            " " + periodClause() +
            "\n    WINDOW w AS (PARTITION BY sessionId ORDER BY timestamp ASC, histId ASC, id "
            "ASC)\n)\n"
            "SELECT cmd, nextCmd, COUNT(*) AS times\nFROM seq\nWHERE " +
            failurePredicate() +
            "\n  AND nextExit = 0\n  AND nextCmd IS NOT NULL AND nextCmd <> '' AND nextCmd <> "
            "cmd\nGROUP BY cmd, nextCmd\nORDER BY times DESC\nLIMIT 200",
        periodArguments()};
}

InsightsQuery InsightsQueries::correctionsFromFailures() const {
    // The plain statement numbers every live row of every session to pair each run with the
    // next; only the pairs that start with a failed run count. So this one starts from the
    // failed runs (their own index) and finds each one's next live run of its session along
    // the session-order index, which orders runs of equal time and shell id by their ids as
    // the plain statement does. The row-value step needs a time and a shell id; a run without
    // one (they sort first) takes the spelled-out comparison. Bounds carry a unary plus: the
    // failed runs are read from their own index, and the next run is found by its step along
    // the session, not by the period's range of the timestamp index.
    const std::string tie = "id";
    // The same liveness tests as liveCommand and notDeleted, written against the alias x.
    const std::string live =
        "x.cmd IS NOT NULL AND x.cmd <> '' AND (x.deleted IS NULL OR x.deleted = 0)";
    std::string nextBounds;
    std::vector<DatabaseValue> nextArguments;
    if (start_) {
        nextBounds += " AND +x.timestamp >= ?";
        nextArguments.push_back(seconds(*start_));
    }
    if (end_) {
        nextBounds += " AND +x.timestamp < ?";
        nextArguments.push_back(seconds(*end_));
    }
    // Left open after its trailing AND. Each CASE branch appends its own "later than h" condition,
    // and then order closes the subquery, which gives the rowid of the session's first later live
    // run.
    const std::string next =
        "(SELECT x.rowid FROM history AS x WHERE x.sessionId = h.sessionId AND " + live +
        nextBounds + "\n               AND ";
    const std::string order =
        "\n             ORDER BY x.timestamp, x.histId, x." + tie + " LIMIT 1)";
    // When h has both a time and a shell id, a row-value comparison orders runs. Otherwise the
    // comparison is spelled out: NULL sorts before any value, and IS stands for equality so that
    // two NULLs tie and the next key decides.
    std::string sql =
        "WITH failed AS MATERIALIZED (\n    SELECT h.cmd AS cmd,\n"
        "           CASE WHEN h.timestamp IS NOT NULL AND h.histId IS NOT NULL THEN\n"
        "             " +
        next + "(x.timestamp, x.histId, x." + tie + ") > (h.timestamp, h.histId, h." + tie + ")" +
        order + "\n           ELSE\n             " + next +
        "((h.timestamp IS NULL AND x.timestamp IS NOT NULL) OR x.timestamp > h.timestamp\n"
        "                 OR (x.timestamp IS h.timestamp AND ((h.histId IS NULL AND x.histId IS "
        "NOT NULL)\n                   OR x.histId > h.histId OR (x.histId IS h.histId AND "
        "x." +
        tie + " > h." + tie + "))))" + order +
        "\n           END AS nextRow\n    FROM history AS h\n    WHERE h.cmd IS NOT NULL AND "
        "h.cmd <> '' AND h.sessionId IS NOT NULL AND h.sessionId <> ''\n      AND (h.deleted IS "
        "NULL OR h.deleted = 0) AND h.exitCode <> 0 AND h.exitCode NOT IN " +
        interruptedList();
    // The next-run bounds occur twice in the text, once in each CASE branch, so their values are
    // added twice before the failed run's own bounds. With both bounds set, the order is start,
    // end, start, end, start, end.
    std::vector<DatabaseValue> arguments = nextArguments;
    arguments.insert(arguments.end(), nextArguments.begin(), nextArguments.end());
    if (start_) {
        sql += " AND +h.timestamp >= ?";
        arguments.push_back(seconds(*start_));
    }
    if (end_) {
        sql += " AND +h.timestamp < ?";
        arguments.push_back(seconds(*end_));
    }
    // Joining on the next run's rowid drops failed runs with no later live run, because their
    // nextRow is NULL. The success and different-command tests mirror those of the plain
    // statement.
    sql +=
        "\n)\nSELECT f.cmd, n.cmd AS nextCmd, COUNT(*) AS times\nFROM failed AS f JOIN history AS "
        "n ON n.rowid = f.nextRow\nWHERE n.exitCode = 0 AND n.cmd <> f.cmd\nGROUP BY f.cmd, "
        "n.cmd\nORDER BY times DESC\nLIMIT 200";
    return {std::move(sql), std::move(arguments)};
}

InsightsQuery InsightsQueries::countsBy(const std::string& column,
                                        const std::string& countName) const {
    // NULL and empty values of the column are skipped. The count's alias is what ordering sorts
    // by: "runs" for pwd, and "n" for host and shell.
    return {"SELECT " + column + ", COUNT(*) AS " + countName + "\nFROM history\nWHERE " + column +
                " IS NOT NULL AND " + column + " <> '' AND " + liveCommand() + " AND " +
                notDeleted() + " " + periodClause() + "\nGROUP BY " + column,
            periodArguments()};
}

InsightsQuery InsightsQueries::topDirectories() const {
    if (form_ == Form::indexed) {
        return tallied(InsightsCard::topDirectories);
    }
    return ordered(InsightsCard::topDirectories);
}

InsightsQuery InsightsQueries::hosts() const {
    if (form_ == Form::indexed) {
        return tallied(InsightsCard::hosts);
    }
    return ordered(InsightsCard::hosts);
}

InsightsQuery InsightsQueries::shells() const {
    if (form_ == Form::indexed) {
        return tallied(InsightsCard::shells);
    }
    return ordered(InsightsCard::shells);
}

std::optional<InsightsQuery> InsightsQueries::newTools() const {
    // Without a start no earlier history exists to compare with, so the card has no statement;
    // allTime is one such period.
    if (!start_) {
        return std::nullopt;
    }
    if (form_ == Form::indexed) {
        return tallied(InsightsCard::newTools);
    }
    return ordered(InsightsCard::newTools);
}

std::optional<InsightsQuery> InsightsQueries::plainGroups(InsightsCard card) const {
    // `live` includes periodClause, so each branch that uses it binds periodArguments.
    const std::string live = liveCommand() + " AND " + notDeleted() + " " + periodClause();
    switch (card) {
        case InsightsCard::summary:
            // Built through a plain-form copy, so an indexed instance still returns the grouped
            // statement instead of the tally statement.
            return InsightsQueries(start_, end_, Form::plain).summary();
        case InsightsCard::exitCodes:
            return InsightsQuery{
                "SELECT exitCode, COUNT(*) AS n\nFROM history\nWHERE exitCode "
                "IS NOT NULL AND exitCode <> 0 AND " +
                    live + "\nGROUP BY exitCode",
                periodArguments()};
        case InsightsCard::mostFailed:
            // TRIM merges commands that differ only in surrounding whitespace, and only commands
            // with at least one failure are kept.
            return InsightsQuery{"SELECT TRIM(cmd) AS command, SUM(" + failurePredicate() +
                                     ") AS fails, COUNT(*) AS runs\nFROM history\nWHERE " + live +
                                     "\nGROUP BY command\nHAVING fails > 0",
                                 periodArguments()};
        case InsightsCard::slowest:
            // Only commands with at least 3 timed runs are ranked, so a single slow run cannot top
            // the list.
            return InsightsQuery{
                "SELECT TRIM(cmd) AS command, AVG(elapsed) AS average, "
                "MAX(elapsed), COUNT(*) AS runs\nFROM history\nWHERE " +
                    timedPredicate() + " AND " + live + "\nGROUP BY command\nHAVING runs >= 3",
                periodArguments()};
        case InsightsCard::programDays:
            return InsightsQuery{
                "SELECT korvane_program(cmd) AS program, DATE(timestamp, "
                "'unixepoch', 'localtime') AS day, COUNT(*)\nFROM history\nWHERE "
                "timestamp > 0 AND " +
                    live + "\nGROUP BY program, day\nHAVING program <> ''",
                periodArguments()};
        case InsightsCard::timeByProgram:
            return InsightsQuery{
                "SELECT korvane_program(cmd) AS program, SUM(elapsed) AS total, "
                "COUNT(*)\nFROM history\nWHERE " +
                    timedPredicate() + " AND " + live + "\nGROUP BY program\nHAVING program <> ''",
                periodArguments()};
        case InsightsCard::topDirectories:
            return countsBy("pwd", "runs");
        case InsightsCard::hosts:
            return countsBy("host", "n");
        case InsightsCard::shells:
            return countsBy("shell", "n");
        case InsightsCard::newTools:
            return start_ ? std::optional(newToolGroups()) : std::nullopt;
        case InsightsCard::corrections:
        // These two cards have no plain grouping in this form; they have statements of their own
        // above.
        case InsightsCard::hourSlots:
            return std::nullopt;
    }
    return std::nullopt;
}

InsightsQuery InsightsQueries::plainProgramRuns() const {
    return {
        "SELECT korvane_program(cmd) AS program, COUNT(*) AS n\nFROM history\nWHERE "
        "timestamp > 0 AND " +
            liveCommand() + " AND " + notDeleted() + " " + periodClause() +
            "\nGROUP BY program\nHAVING program <> ''",
        periodArguments()};
}

// Each order ends with a name or code tie-breaker, so equal counts always come out in the same
// order. The limits are 12 exit codes, 20 failing commands, 20 slow commands, 8 programs, 20
// directories, 8 hosts, 8 shells and 12 new tools.
std::string InsightsQueries::ordering(InsightsCard card) {
    switch (card) {
        case InsightsCard::exitCodes:
            return "ORDER BY n DESC, exitCode DESC\nLIMIT 12";
        case InsightsCard::mostFailed:
            return "ORDER BY fails DESC, runs DESC, command\nLIMIT 20";
        case InsightsCard::slowest:
            return "ORDER BY average DESC, command DESC\nLIMIT 20";
        case InsightsCard::timeByProgram:
            return "ORDER BY total DESC, program DESC\nLIMIT 8";
        case InsightsCard::topDirectories:
            return "ORDER BY runs DESC, pwd DESC\nLIMIT 20";
        case InsightsCard::hosts:
            return "ORDER BY n DESC, host DESC\nLIMIT 8";
        case InsightsCard::shells:
            return "ORDER BY n DESC, shell DESC\nLIMIT 8";
        case InsightsCard::newTools:
            return "ORDER BY runs DESC, program DESC\nLIMIT 12";
        case InsightsCard::summary:
        case InsightsCard::programDays:
        case InsightsCard::corrections:
        case InsightsCard::hourSlots:
            return "";
    }
    return "";
}

InsightsQuery InsightsQueries::ordered(InsightsCard card) const {
    // Dereferences plainGroups' result, which is none only for corrections, hourSlots, and
    // newTools without a start. No caller passes those here, and newTools reaches this line only
    // after its start check.
    InsightsQuery query = *plainGroups(card);
    // Appended piece by piece: g++ 12 warns (-Wrestrict) on "\n" + a temporary string.
    query.sql += '\n';
    query.sql += ordering(card);
    return query;
}

InsightsQuery InsightsQueries::newToolGroups() const {
    const std::string endClause = end_ ? "AND timestamp < ?" : "";
    // Arguments follow the placeholders in text order: start, the end when set, start for the
    // EXISTS test, and start for the NOT EXISTS test. EXISTS needs some run before the start, so a
    // history that begins inside the period reports no new tools.
    std::vector<DatabaseValue> arguments = {seconds(*start_)};
    if (end_) {
        arguments.push_back(seconds(*end_));
    }
    arguments.push_back(seconds(*start_));
    arguments.push_back(seconds(*start_));
    // A program counts as new when it has at least 3 runs and one success in the period, and no
    // earlier command is exactly it or begins with it plus a space. The range [program||' ',
    // program||'!') covers exactly the texts that start with program and a space, so "git" matches
    // "git status" but not "gitk".
    return InsightsQuery{
        "WITH recent AS MATERIALIZED (\n    SELECT korvane_program(cmd) AS program, "
        "MIN(timestamp) AS firstUsed, COUNT(*) AS runs, SUM(exitCode = 0) AS ok\n    FROM "
        "history\n    WHERE timestamp >= ? " +
            endClause + " AND " + liveCommand() + " AND " + notDeleted() +
            "\n    GROUP BY program\n    HAVING program <> '' AND runs >= 3 AND ok > 0\n)\nSELECT "
            "program, firstUsed, runs\nFROM recent AS r\nWHERE EXISTS (SELECT 1 FROM history "
            "WHERE timestamp < ?)\n  AND NOT EXISTS (\n    SELECT 1 FROM history AS h\n    WHERE "
            "(h.cmd = r.program OR (h.cmd >= r.program || ' ' AND h.cmd < r.program || '!'))\n  "
            "    AND h.timestamp < ?\n  )",
        std::move(arguments)};
}

InsightsQuery InsightsQueries::tallied(InsightsCard card) const {
    // An open bound is passed as NULL, so the tally statement always gets two arguments, start
    // then end. The third field marks the query as one that reads the tally.
    const auto bound = [](const std::optional<Date>& date) {
        return date ? seconds(*date) : DatabaseValue::null();
    };
    return {InsightsTallyTable::statement(card), {bound(start_), bound(end_)}, true};
}

std::optional<InsightsQuery> InsightsQueries::card(InsightsCard card) const {
    // Returns none only for newTools without a start, or for a value outside the enumeration.
    switch (card) {
        case InsightsCard::corrections:
            return corrections();
        case InsightsCard::programDays:
            return programDays();
        case InsightsCard::summary:
            return summary();
        case InsightsCard::hourSlots:
            return hourSlots();
        case InsightsCard::mostFailed:
            return mostFailed();
        case InsightsCard::topDirectories:
            return topDirectories();
        case InsightsCard::timeByProgram:
            return timeByProgram();
        case InsightsCard::hosts:
            return hosts();
        case InsightsCard::shells:
            return shells();
        case InsightsCard::slowest:
            return slowest();
        case InsightsCard::exitCodes:
            return exitCodes();
        case InsightsCard::newTools:
            return newTools();
    }
    return std::nullopt;
}

InsightsQuery InsightsQueries::commandStats(const std::string& command) {
    // Matches the command text exactly as a bound argument, over all of its history: there is no
    // period clause. The first and last times ignore undated runs, the average covers timed runs
    // only, and the distinct counts skip empty directories and hosts.
    return {"SELECT COUNT(*),\n       SUM(exitCode = 0),\n       SUM(" + failurePredicate() +
                "),\n       SUM(exitCode IN " + interruptedList() +
                "),\n       MIN(CASE WHEN timestamp > 0 THEN timestamp END),\n       MAX(CASE "
                "WHEN timestamp > 0 THEN timestamp END),\n       AVG(CASE WHEN " +
                timedPredicate() +
                " THEN elapsed END),\n       COUNT(DISTINCT CASE WHEN pwd <> '' THEN pwd END),\n  "
                "     COUNT(DISTINCT CASE WHEN host <> '' THEN host END)\nFROM history\nWHERE cmd "
                "= ? AND " +
                notDeleted(),
            {DatabaseValue::fromString(command)}};
}

}  // namespace korvane
