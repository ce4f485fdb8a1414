#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "InsightsTestSupport.h"
#include "KorvaneKit/insights/Calendar.h"
#include "KorvaneKit/insights/InsightsPeriod.h"
#include "KorvaneKit/insights/InsightsQueries.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

// The statements as they must reach SQLite, whitespace included; @PERIOD@ stands for the
// period clause and @END@ for the end clause of newTools.
const std::map<std::string, std::string> goldenTexts = {
    {"summary",
     "SELECT COUNT(*),\n"
     "       SUM(exitCode = 0),\n"
     "       SUM(exitCode <> 0 AND exitCode NOT IN (130, 141, 146)),\n"
     "       SUM(exitCode IN (130, 141, 146)),\n"
     "       SUM(CASE WHEN elapsed > 0 AND elapsed <= 3600 AND (exitCode IS NULL OR exitCode NOT "
     "IN (130, 141, 146)) THEN elapsed END),\n"
     "       COUNT(CASE WHEN elapsed > 0 AND elapsed <= 3600 AND (exitCode IS NULL OR exitCode NOT "
     "IN (130, 141, 146)) THEN 1 END),\n"
     "       COUNT(DISTINCT cmd),\n"
     "       COUNT(DISTINCT CASE WHEN pwd <> '' THEN pwd END)\n"
     "FROM history\n"
     "WHERE cmd IS NOT NULL AND cmd <> '' AND (deleted IS NULL OR deleted = 0) @PERIOD@"},
    {"hourSlots",
     "SELECT strftime('%Y-%m-%d %H', timestamp, 'unixepoch', 'localtime') AS slot,\n"
     "       COUNT(*),\n"
     "       SUM(exitCode = 0),\n"
     "       SUM(exitCode <> 0 AND exitCode NOT IN (130, 141, 146)),\n"
     "       SUM(exitCode IN (130, 141, 146))\n"
     "FROM history\n"
     "WHERE timestamp > 0 AND cmd IS NOT NULL AND cmd <> '' AND (deleted IS NULL OR deleted = 0) "
     "@PERIOD@\n"
     "GROUP BY slot"},
    {"exitCodes",
     "SELECT exitCode, COUNT(*) AS n\n"
     "FROM history\n"
     "WHERE exitCode IS NOT NULL AND exitCode <> 0 AND cmd IS NOT NULL AND cmd <> '' AND (deleted "
     "IS NULL OR deleted = 0) @PERIOD@\n"
     "GROUP BY exitCode\n"
     "ORDER BY n DESC\n"
     "LIMIT 12"},
    {"mostFailed",
     "SELECT TRIM(cmd) AS command, SUM(exitCode <> 0 AND exitCode NOT IN (130, 141, 146)) AS "
     "fails, COUNT(*) AS runs\n"
     "FROM history\n"
     "WHERE cmd IS NOT NULL AND cmd <> '' AND (deleted IS NULL OR deleted = 0) @PERIOD@\n"
     "GROUP BY command\n"
     "HAVING fails > 0\n"
     "ORDER BY fails DESC, runs DESC\n"
     "LIMIT 20"},
    {"slowest",
     "SELECT TRIM(cmd) AS command, AVG(elapsed) AS average, MAX(elapsed), COUNT(*) AS runs\n"
     "FROM history\n"
     "WHERE elapsed > 0 AND elapsed <= 3600 AND (exitCode IS NULL OR exitCode NOT IN (130, 141, "
     "146)) AND cmd IS NOT NULL AND cmd <> '' AND (deleted IS NULL OR deleted = 0) @PERIOD@\n"
     "GROUP BY command\n"
     "HAVING runs >= 3\n"
     "ORDER BY average DESC\n"
     "LIMIT 20"},
    {"programDays",
     "WITH usage AS MATERIALIZED (\n"
     "    SELECT korvane_program(cmd) AS program, DATE(timestamp, 'unixepoch', 'localtime') AS "
     "day\n"
     "    FROM history\n"
     "    WHERE timestamp > 0 AND cmd IS NOT NULL AND cmd <> '' AND (deleted IS NULL OR deleted = "
     "0) @PERIOD@\n"
     "),\n"
     "top AS MATERIALIZED (\n"
     "    SELECT program, COUNT(*) AS n FROM usage WHERE program <> '' GROUP BY program ORDER BY n "
     "DESC LIMIT 10\n"
     ")\n"
     "SELECT u.program, u.day, COUNT(*)\n"
     "FROM usage AS u JOIN top AS t ON t.program = u.program\n"
     "GROUP BY u.program, u.day"},
    {"timeByProgram",
     "SELECT korvane_program(cmd) AS program, SUM(elapsed) AS total, COUNT(*)\n"
     "FROM history\n"
     "WHERE elapsed > 0 AND elapsed <= 3600 AND (exitCode IS NULL OR exitCode NOT IN (130, 141, "
     "146)) AND cmd IS NOT NULL AND cmd <> '' AND (deleted IS NULL OR deleted = 0) @PERIOD@\n"
     "GROUP BY program\n"
     "HAVING program <> ''\n"
     "ORDER BY total DESC\n"
     "LIMIT 8"},
    {"corrections",
     "WITH seq AS (\n"
     "    SELECT cmd, exitCode,\n"
     "           LEAD(cmd) OVER w AS nextCmd,\n"
     "           LEAD(exitCode) OVER w AS nextExit\n"
     "    FROM history\n"
     "    WHERE cmd IS NOT NULL AND cmd <> '' AND sessionId IS NOT NULL AND sessionId <> '' AND "
     "(deleted IS NULL OR deleted = 0) @PERIOD@\n"
     "    WINDOW w AS (PARTITION BY sessionId ORDER BY timestamp ASC, histId ASC)\n"
     ")\n"
     "SELECT cmd, nextCmd, COUNT(*) AS times\n"
     "FROM seq\n"
     "WHERE exitCode <> 0 AND exitCode NOT IN (130, 141, 146)\n"
     "  AND nextExit = 0\n"
     "  AND nextCmd IS NOT NULL AND nextCmd <> '' AND nextCmd <> cmd\n"
     "GROUP BY cmd, nextCmd\n"
     "ORDER BY times DESC\n"
     "LIMIT 200"},
    {"topDirectories",
     "SELECT pwd, COUNT(*) AS runs\n"
     "FROM history\n"
     "WHERE pwd IS NOT NULL AND pwd <> '' AND cmd IS NOT NULL AND cmd <> '' AND (deleted IS NULL "
     "OR deleted = 0) @PERIOD@\n"
     "GROUP BY pwd\n"
     "ORDER BY runs DESC\n"
     "LIMIT 20"},
    {"hosts",
     "SELECT host, COUNT(*) AS n\n"
     "FROM history\n"
     "WHERE host IS NOT NULL AND host <> '' AND cmd IS NOT NULL AND cmd <> '' AND (deleted IS NULL "
     "OR deleted = 0) @PERIOD@\n"
     "GROUP BY host\n"
     "ORDER BY n DESC\n"
     "LIMIT 8"},
    {"shells",
     "SELECT shell, COUNT(*) AS n\n"
     "FROM history\n"
     "WHERE shell IS NOT NULL AND shell <> '' AND cmd IS NOT NULL AND cmd <> '' AND (deleted IS "
     "NULL OR deleted = 0) @PERIOD@\n"
     "GROUP BY shell\n"
     "ORDER BY n DESC\n"
     "LIMIT 8"},
    {"newTools",
     "WITH recent AS MATERIALIZED (\n"
     "    SELECT korvane_program(cmd) AS program, MIN(timestamp) AS firstUsed, COUNT(*) AS runs, "
     "SUM(exitCode = 0) AS ok\n"
     "    FROM history\n"
     "    WHERE timestamp >= ? @END@ AND cmd IS NOT NULL AND cmd <> '' AND (deleted IS NULL OR "
     "deleted = 0)\n"
     "    GROUP BY program\n"
     "    HAVING program <> '' AND runs >= 3 AND ok > 0\n"
     ")\n"
     "SELECT program, firstUsed, runs\n"
     "FROM recent AS r\n"
     "WHERE EXISTS (SELECT 1 FROM history WHERE timestamp < ?)\n"
     "  AND NOT EXISTS (\n"
     "    SELECT 1 FROM history AS h\n"
     "    WHERE (h.cmd = r.program OR (h.cmd >= r.program || ' ' AND h.cmd < r.program || '!'))\n"
     "      AND h.timestamp < ?\n"
     "  )\n"
     "ORDER BY runs DESC\n"
     "LIMIT 12"},
    {"commandStats",
     "SELECT COUNT(*),\n"
     "       SUM(exitCode = 0),\n"
     "       SUM(exitCode <> 0 AND exitCode NOT IN (130, 141, 146)),\n"
     "       SUM(exitCode IN (130, 141, 146)),\n"
     "       MIN(CASE WHEN timestamp > 0 THEN timestamp END),\n"
     "       MAX(CASE WHEN timestamp > 0 THEN timestamp END),\n"
     "       AVG(CASE WHEN elapsed > 0 AND elapsed <= 3600 AND (exitCode IS NULL OR exitCode NOT "
     "IN (130, 141, 146)) THEN elapsed END),\n"
     "       COUNT(DISTINCT CASE WHEN pwd <> '' THEN pwd END),\n"
     "       COUNT(DISTINCT CASE WHEN host <> '' THEN host END)\n"
     "FROM history\n"
     "WHERE cmd = ? AND (deleted IS NULL OR deleted = 0)"},
};

std::string replaced(std::string text, const std::string& marker, const std::string& with) {
    const auto at = text.find(marker);
    EXPECT_NE(at, std::string::npos) << marker;
    if (at != std::string::npos) {
        text.replace(at, marker.size(), with);
    }
    return text;
}

const std::map<std::string, std::function<InsightsQuery(const InsightsQueries&)>> cardQueries = {
    {"summary", &InsightsQueries::summary},
    {"hourSlots", &InsightsQueries::hourSlots},
    {"exitCodes", &InsightsQueries::exitCodes},
    {"mostFailed", &InsightsQueries::mostFailed},
    {"slowest", &InsightsQueries::slowest},
    {"programDays", &InsightsQueries::programDays},
    {"timeByProgram", &InsightsQueries::timeByProgram},
    {"corrections", &InsightsQueries::corrections},
    {"topDirectories", &InsightsQueries::topDirectories},
    {"hosts", &InsightsQueries::hosts},
    {"shells", &InsightsQueries::shells},
};

DatabaseValue number(int64_t value) {
    return DatabaseValue::fromInt64(value);
}

}  // namespace

TEST(InsightsQueries, GoldenTextsAndArgumentsPerPeriod) {
    // Rolling: 90 days before 31 March 2024 in New York is 2 January 2024 00:00 EST; the
    // calendar year 2024 in Berlin starts and ends at 23:00 UTC.
    const Date now = utcSeconds(1711943940);  // 2024-03-31 23:59 in New York
    const auto rolling =
        InsightsPeriod::last90Days.interval(now, Calendar::gregorian("America/New_York"));
    const auto year =
        InsightsPeriod::year(2024).interval(now, Calendar::gregorian("Europe/Berlin"));
    const auto allTime = InsightsPeriod::allTime.interval(now, Calendar::gregorian("UTC"));
    const struct {
        std::string name;
        InsightsPeriod::Interval interval;
        std::string clause;
        std::vector<DatabaseValue> arguments;
        std::string endClause;
        std::optional<std::vector<DatabaseValue>> newToolsArguments;
    } periods[] = {
        {"allTime", allTime, "", {}, "", std::nullopt},
        {"last90Days",
         rolling,
         "AND timestamp >= ? ",
         {number(1704171600)},
         "",
         std::vector{number(1704171600), number(1704171600), number(1704171600)}},
        {"year:2024",
         year,
         "AND timestamp >= ? AND timestamp < ?",
         {number(1704063600), number(1735686000)},
         "AND timestamp < ?",
         std::vector{number(1704063600), number(1735686000), number(1704063600),
                     number(1704063600)}},
    };
    for (const auto& period : periods) {
        const InsightsQueries queries(period.interval.start, period.interval.end);
        EXPECT_EQ(queries.periodClause(), period.clause) << period.name;
        EXPECT_EQ(queries.periodArguments(), period.arguments) << period.name;
        for (const auto& [name, build] : cardQueries) {
            const InsightsQuery query = build(queries);
            EXPECT_EQ(query.sql, replaced(goldenTexts.at(name), "@PERIOD@", period.clause))
                << period.name << " " << name;
            EXPECT_EQ(query.arguments, period.arguments) << period.name << " " << name;
        }
        const auto newTools = queries.newTools();
        ASSERT_EQ(newTools.has_value(), period.newToolsArguments.has_value()) << period.name;
        if (newTools) {
            EXPECT_EQ(newTools->sql,
                      replaced(goldenTexts.at("newTools"), "@END@", period.endClause))
                << period.name;
            EXPECT_EQ(newTools->arguments, *period.newToolsArguments) << period.name;
        }
    }

    const auto stats = InsightsQueries::commandStats("git status ");
    EXPECT_EQ(stats.sql, goldenTexts.at("commandStats"));
    EXPECT_EQ(stats.arguments, std::vector{DatabaseValue::fromString("git status ")});
}

TEST(InsightsQueries, SharedPiecesAndBounds) {
    EXPECT_EQ(InsightsQueries::failurePredicate(),
              "exitCode <> 0 AND exitCode NOT IN (130, 141, 146)");
    EXPECT_EQ(InsightsQueries::timedPredicate(),
              "elapsed > 0 AND elapsed <= 3600 AND (exitCode IS NULL OR exitCode NOT IN (130, "
              "141, 146))");
    // An end alone (no caller builds one, but the clause must still be well formed).
    const InsightsQueries endOnly(std::nullopt, utcSeconds(1704067200));
    EXPECT_EQ(endOnly.periodClause(), "AND timestamp < ?");
    EXPECT_FALSE(endOnly.newTools());
    // Bounds are whole seconds, truncated toward zero.
    const InsightsQueries fractional(dateFromSecondsSince1970(1704067200.9),
                                     dateFromSecondsSince1970(-1.5));
    EXPECT_EQ(fractional.periodArguments(), (std::vector{number(1704067200), number(-1)}));
    // Every access builds the same statement afresh.
    EXPECT_EQ(fractional.summary(), fractional.summary());
}
