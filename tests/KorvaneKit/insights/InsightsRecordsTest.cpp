/*
 * Checks how the insights record types are read from database rows and what they derive from them.
 * Each reader takes a row of DatabaseValue cells. A row that is too short, or whose key cell has
 * the wrong type, gives no record; for the summary it gives the empty one. A count cell of the
 * wrong type reads as zero, and a float count is cut toward zero. Other tests cover the derived
 * rates, the home-directory abbreviation, the day parser's cache, and the two parse functions that
 * drop malformed rows instead of failing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "InsightsTestSupport.h"
#include "KorvaneKit/insights/Correction.h"
#include "KorvaneKit/insights/DayParser.h"
#include "KorvaneKit/insights/HourSlot.h"
#include "KorvaneKit/insights/InsightsRecords.h"
#include "KorvaneKit/insights/ProgramTrends.h"
#include "KorvaneKit/platform/Paths.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

using Row = std::vector<DatabaseValue>;

// Short builders for integer, float and text cells; the default DatabaseValue below is what the
// tests pass as an empty cell.
DatabaseValue n(int64_t value) {
    return DatabaseValue::fromInt64(value);
}
DatabaseValue r(double value) {
    return DatabaseValue::fromFloat(value);
}
DatabaseValue t(const std::string& value) {
    return DatabaseValue::fromString(value);
}
const DatabaseValue null;

}  // namespace

TEST(InsightsRecords, SummaryReadsCountsAndDerivesRates) {
    const auto empty =
        InsightsSummary::fromRow(Row{n(0), null, null, null, null, n(0), n(0), n(0)});
    EXPECT_EQ(empty, InsightsSummary{});
    EXPECT_FALSE(empty.successRate());
    EXPECT_FALSE(empty.averageSeconds());
    // Seven cells, one short of the eight a summary reads, give the default summary rather than a
    // partial one.
    EXPECT_EQ(InsightsSummary::fromRow(Row{n(5), n(4), n(1), n(0), n(10), n(2), n(3)}),
              InsightsSummary{});

    // Interrupted runs are in neither term of the rate.
    const auto interruptedOnly = InsightsSummary{4, 0, 0, 4, 0, 0, 1, 1};
    // Four interrupted runs but no successes or failures leave the rate with nothing to divide by,
    // so it is empty.
    EXPECT_FALSE(interruptedOnly.successRate());

    // The ninth cell is ignored, the float 1.9 is cut to 1 and the text "x" reads as 0. The
    // success rate is 6 / (6 + 2) = 0.75 and the average is 90 / 4 = 22.5.
    const auto summary =
        InsightsSummary::fromRow(Row{n(10), n(6), n(2), r(1.9), n(90), n(4), t("x"), n(2), n(99)});
    EXPECT_EQ(summary, (InsightsSummary{10, 6, 2, 1, 90, 4, 0, 2}));
    EXPECT_DOUBLE_EQ(*summary.successRate(), 0.75);
    EXPECT_DOUBLE_EQ(*summary.averageSeconds(), 22.5);
}

// failureRate is fails over runs, and 0 when runs is zero or negative. successPercent rounds the
// remainder to a whole percent with halves going up, so 1 of 8 gives 87.5 and then 88, and 1 of 3
// gives 66.7 and then 67. With no runs the percent is 0, not 100.
TEST(InsightsRecords, FailedCommandRates) {
    const struct {
        int64_t fails, runs;
        double failureRate;
        int64_t successPercent;
    } cases[] = {
        {1, 8, 0.125, 88}, {3, 8, 0.375, 63},   {0, 0, 0, 0},  {5, 5, 1, 0},
        {0, 3, 0, 100},    {1, 3, 1.0 / 3, 67}, {2, -1, 0, 0},
    };
    for (const auto& c : cases) {
        const FailedCommand command{"x", c.fails, c.runs};
        EXPECT_DOUBLE_EQ(command.failureRate(), c.failureRate) << c.fails << "/" << c.runs;
        EXPECT_EQ(command.successPercent(), c.successPercent) << c.fails << "/" << c.runs;
    }
}

TEST(InsightsRecords, SingleRowReadersSkipRowsOfTheWrongShape) {
    // The code cell must be an integer: a float, NULL or missing cell drops the row, while a text
    // count only becomes 0.
    EXPECT_EQ(ExitCodeCount::fromRow(Row{n(2), n(7)}), (ExitCodeCount{2, 7}));
    EXPECT_EQ(ExitCodeCount::fromRow(Row{n(2), t("7")}), (ExitCodeCount{2, 0}));
    EXPECT_FALSE(ExitCodeCount::fromRow(Row{r(2), n(7)}));
    EXPECT_FALSE(ExitCodeCount::fromRow(Row{null, n(7)}));
    EXPECT_FALSE(ExitCodeCount::fromRow(Row{n(2)}));

    // The float 4.7 in the run count is cut to 4; a non-text name or a missing cell drops the row.
    EXPECT_EQ(FailedCommand::fromRow(Row{t("make"), n(1), r(4.7)}), (FailedCommand{"make", 1, 4}));
    EXPECT_FALSE(FailedCommand::fromRow(Row{n(1), n(1), n(4)}));
    EXPECT_FALSE(FailedCommand::fromRow(Row{t("make"), n(1)}));

    EXPECT_EQ(SlowCommand::fromRow(Row{t("sleep 5"), r(5.5), n(6), n(3)}),
              (SlowCommand{"sleep 5", 5.5, 6, 3}));
    // A NULL average and a text count become 0 rather than dropping the row; only the name and the
    // number of cells decide that.
    EXPECT_EQ(SlowCommand::fromRow(Row{t("sleep 5"), null, t("6"), n(3)}),
              (SlowCommand{"sleep 5", 0, 0, 3}));
    EXPECT_FALSE(SlowCommand::fromRow(Row{t("sleep 5"), r(5.5), n(6)}));
    EXPECT_FALSE(SlowCommand::fromRow(Row{null, r(5.5), n(6), n(3)}));

    EXPECT_EQ(ProgramTime::fromRow(Row{t("make"), n(220), n(2)}), (ProgramTime{"make", 220, 2}));
    // Unlike NamedCount, ProgramTime drops the row when the program name is empty.
    EXPECT_FALSE(ProgramTime::fromRow(Row{t(""), n(220), n(2)}));
    EXPECT_FALSE(ProgramTime::fromRow(Row{null, n(220), n(2)}));
    EXPECT_FALSE(ProgramTime::fromRow(Row{t("make"), n(220)}));

    EXPECT_EQ(Correction::fromRow(Row{t("gti"), t("git"), n(3)}), (Correction{"gti", "git", 3}));
    EXPECT_FALSE(Correction::fromRow(Row{t("gti"), null, n(3)}));
    EXPECT_FALSE(Correction::fromRow(Row{n(1), t("git"), n(3)}));
    EXPECT_FALSE(Correction::fromRow(Row{t("gti"), t("git")}));
    // The id joins both texts with a \x01 byte between them.
    EXPECT_EQ((Correction{"gti", "git", 3}).id(), std::string("gti\x01git"));

    // Empty names stay; the queries leave them out already.
    EXPECT_EQ(NamedCount::fromRow(Row{t(""), n(4)}), (NamedCount{"", 4}));
    EXPECT_FALSE(NamedCount::fromRow(Row{null, n(4)}));
    EXPECT_FALSE(NamedCount::fromRow(Row{t("zsh")}));
    // The third cell is ignored.
    EXPECT_EQ(DirectoryUsage::fromRow(Row{t("/tmp"), n(4), n(9)}), (DirectoryUsage{"/tmp", 4}));
    EXPECT_FALSE(DirectoryUsage::fromRow(Row{n(4), n(4)}));

    EXPECT_EQ(NewTool::fromRow(Row{t("cargo"), n(1718445700), n(3)}),
              (NewTool{"cargo", utcSeconds(1718445700), 3}));
    // The first-use time must be an integer number of seconds; the same value as a float drops the
    // row.
    EXPECT_FALSE(NewTool::fromRow(Row{t("cargo"), r(1718445700), n(3)}));
    EXPECT_FALSE(NewTool::fromRow(Row{t("cargo"), null, n(3)}));
    EXPECT_FALSE(NewTool::fromRow(Row{null, n(1718445700), n(3)}));
    EXPECT_FALSE(NewTool::fromRow(Row{t("cargo"), n(1718445700)}));
}

TEST(InsightsRecords, CommandRunStatsReader) {
    // Nine cells: the fifth and sixth become the first and last run times, and the seventh is the
    // average as a double.
    EXPECT_EQ(
        CommandRunStats::fromRow(Row{n(3), n(1), n(1), n(1), n(100), n(200), r(110.5), n(2), n(1)}),
        (CommandRunStats{3, 1, 1, 1, utcSeconds(100), utcSeconds(200), 110.5, 2, 1}));
    // Every run without a timestamp; an integer average; a damaged average.
    EXPECT_EQ(CommandRunStats::fromRow(Row{n(2), n(2), n(0), n(0), null, null, n(7), n(0), n(1)}),
              (CommandRunStats{2, 2, 0, 0, std::nullopt, std::nullopt, 7.0, 0, 1}));
    // A float time, or a text cell in a time or average column, leaves that field without a value
    // instead of dropping the row.
    EXPECT_EQ(
        CommandRunStats::fromRow(Row{n(2), n(2), n(0), n(0), r(5), t("6"), t("7"), n(0), n(1)}),
        (CommandRunStats{2, 2, 0, 0, std::nullopt, std::nullopt, std::nullopt, 0, 1}));
    // Eight cells, one short, give the default record.
    EXPECT_EQ(CommandRunStats::fromRow(Row{n(2), n(2), n(0), n(0), n(5), n(6), n(7), n(0)}),
              CommandRunStats{});
}

// Floats are cut toward zero, NaN gives 0, and values beyond the int64 range clamp to its ends.
// Text and NULL give 0, so 2.9 reads as 2 and -2.9 as -2.
TEST(InsightsRecords, LenientNumberConversions) {
    const double infinity = std::numeric_limits<double>::infinity();
    const std::pair<DatabaseValue, int64_t> cases[] = {
        {r(2.9), 2},
        {r(-2.9), -2},
        {r(std::nan("")), 0},
        {r(1e300), std::numeric_limits<int64_t>::max()},
        {r(-infinity), std::numeric_limits<int64_t>::min()},
        {t("12"), 0},
        {null, 0},
    };
    for (const auto& [value, expected] : cases) {
        // ExitCodeCount gives access to the conversion: its first cell is a valid integer code, so
        // the record is present for every case.
        EXPECT_EQ(ExitCodeCount::fromRow(Row{n(1), value})->count, expected);
    }
}

TEST(InsightsRecords, DirectoryIdentityAndAbbreviation) {
    const std::string home = paths::userHomeDirectoryPath();
    // The test needs a home directory to build its paths under.
    ASSERT_FALSE(home.empty());
    const DirectoryUsage inside{home + "/src", 2};
    EXPECT_EQ(inside.abbreviatedPath(), "~/src");
    EXPECT_EQ(inside.id(), home + "/src");
    // The home prefix is replaced only where a path separator follows it, so a sibling whose name
    // merely starts with the home path keeps its full form.
    EXPECT_EQ((DirectoryUsage{home + "x/src", 2}).abbreviatedPath(), home + "x/src");
}

TEST(DayParser, ParsesDayTextsOnceAndRejectsOthers) {
    // The zone is set so that localTime and the parser's current calendar agree.
    ScopedTimeZone timeZone("Europe/Berlin");
    DayParser parser(Calendar::current());
    // Doubled, leading and trailing dashes, and a leading plus sign, still give the day, and a
    // thirteenth month rolls into January of the next year. Too few or too many parts, a
    // non-digit, trailing space, empty text and a number too large are all rejected.
    const std::pair<std::string, std::optional<Date>> cases[] = {
        {"2024-03-31", localTime(2024, 3, 31)},
        {"2024--03-31", localTime(2024, 3, 31)},
        {"-2024-03-31-", localTime(2024, 3, 31)},
        {"+2024-+3-+1", localTime(2024, 3, 1)},
        {"2024-13-01", localTime(2025, 1, 1)},
        {"2024-03", std::nullopt},
        {"2024-03-31-01", std::nullopt},
        {"2024-0x-31", std::nullopt},
        {"2024-03-31 ", std::nullopt},
        {"", std::nullopt},
        {"2024-03-99999999999", std::nullopt},
    };
    for (const auto& [text, date] : cases) {
        EXPECT_EQ(parser.date(text), date) << text;
    }
    // Failures are not remembered; successes are, once per text.
    EXPECT_EQ(parser.cache().size(), 5u);
    EXPECT_EQ(parser.date("2024-03-31"), localTime(2024, 3, 31));
    // Parsing a cached text again reuses its entry.
    EXPECT_EQ(parser.cache().size(), 5u);
}

TEST(HourSlot, ParseSkipsMalformedRows) {
    const Calendar calendar = Calendar::gregorian("UTC");
    const Date day = utcSeconds(1718409600);  // 2024-06-15
    const std::vector<Row> rows = {
        {t("2024-06-15 10"), n(5), n(2), n(1), n(0)},
        {t("2024-06-15 1"), n(5), n(2), n(1), n(0)},
        {t("2024-06-15 1x"), n(5), n(2), n(1), n(0)},
        {t("2024-06-15  10"), n(5), n(2), n(1), n(0)},
        {t("2024-06-15 10"), n(5), n(2), n(1)},
        {n(2024), n(5), n(2), n(1), n(0)},
        {t("2024-06-xx 10"), n(5), n(2), n(1), n(0)},
        {t("2024-06-15x10"), n(3), r(1.5), null, t("1")},
        {t("2024-06-15 24"), n(1), n(1), n(0), n(0)},
        {t("2024-06-15\u00e910"), n(1), n(1), n(0), n(0)},
        {t("2024-06-1\u00e9 10"), n(1), n(1), n(0), n(0)},
    };
    // Only four rows pass. The text must be thirteen characters counted as characters, not bytes:
    // any one character, even the two-byte é, may stand between the day and a two-digit hour, so a
    // doubled space or a one-digit hour fails. The hour is not range checked, so 24 passes. A
    // float count is cut to 1, and NULL and text become 0. A row of four cells, a non-text first
    // cell or an unreadable day is dropped.
    EXPECT_EQ(HourSlot::parse(rows, calendar), (std::vector<HourSlot>{{day, 10, 5, 2, 1, 0},
                                                                      {day, 10, 3, 1, 0, 0},
                                                                      {day, 24, 1, 1, 0, 0},
                                                                      {day, 10, 1, 1, 0, 0}}));
}

TEST(ProgramTrends, ParseSkipsMalformedRows) {
    const Calendar calendar = Calendar::gregorian("UTC");
    const std::vector<Row> rows = {
        {t("git"), t("2024-06-15"), n(4)}, {t("git"), t("2024-06-15"), r(2.5), n(9)},
        {t("git"), t("2024-06-15")},       {null, t("2024-06-15"), n(4)},
        {t("git"), n(20240615), n(4)},     {t("git"), t("2024-06"), n(4)},
        {t(""), t("2024-06-16"), null},
    };
    // Kept: the plain row, one with a float count cut to 2 and an extra cell, and one with an
    // empty name and a NULL count read as 0. Dropped: too few cells, a NULL name, a non-text day,
    // and a day text without its day number.
    EXPECT_EQ(ProgramTrends::parse(rows, calendar),
              (std::vector<ProgramTrends::Entry>{{"git", utcSeconds(1718409600), 4},
                                                 {"git", utcSeconds(1718409600), 2},
                                                 {"", utcSeconds(1718496000), 0}}));
}
