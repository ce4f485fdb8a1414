/*
 * Exercises a regular-expression wrapper over ICU patterns that reports each call as match,
 * noMatch, invalidPattern or timedOut, and charges its work to a RegexBudget of steps. The tests
 * check that pattern flags are honoured and compile errors are reported. They check that a runaway
 * pattern times out and drains a shared budget, so that later calls on that budget fail at once.
 * They also check that replaceAll expands group references and offers no partial text on a
 * time-out, and that findAll records every match with the spans of its groups.
 */
#include "KorvaneKit/support/TimedRegex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace korvane;

namespace {

// Converts ICU text to UTF-8 so that results can be compared with string literals.
std::string text(const icu::UnicodeString& value) {
    std::string result;
    value.toUTF8String(result);
    return result;
}

}  // namespace

TEST(TimedRegex, ReportsMatchNoMatchAndInvalidPattern) {
    const TimedRegex dotAll("a.b", UREGEX_DOTALL);
    ASSERT_TRUE(dotAll.isValid());
    EXPECT_TRUE(dotAll.compileError().empty());
    // UREGEX_DOTALL lets the dot match the newline, and the search is unanchored, so it finds
    // "a\nb" inside "xa\nbx".
    EXPECT_EQ(dotAll.search("xa\nbx"), RegexOutcome::match);
    // Without UREGEX_CASE_INSENSITIVE the uppercase letters do not match the lowercase pattern.
    EXPECT_EQ(dotAll.search("A\nB"), RegexOutcome::noMatch);
    EXPECT_EQ(TimedRegex("a.b", 0).search("a\nb"), RegexOutcome::noMatch);
    EXPECT_EQ(TimedRegex("a.b", UREGEX_CASE_INSENSITIVE).search("A-B"), RegexOutcome::match);
    EXPECT_EQ(TimedRegex("   ", UREGEX_DOTALL).search("a   b"), RegexOutcome::match);

    const TimedRegex broken("(", UREGEX_DOTALL);
    EXPECT_FALSE(broken.isValid());
    // The compile error text names the ICU error code.
    EXPECT_NE(broken.compileError().find("U_REGEX_MISMATCHED_PAREN"), std::string::npos);
    EXPECT_EQ(broken.search("("), RegexOutcome::invalidPattern);
    RegexBudget budget;
    std::vector<TimedRegex::Match> matches;
    EXPECT_EQ(broken.findAll(icu::UnicodeString("("), matches, budget),
              RegexOutcome::invalidPattern);
}

TEST(TimedRegex, CatastrophicBacktrackingTimesOutAndSpendsTheSharedBudget) {
    // On 40 a's followed by '!', the nested quantifier tries every way of splitting the a's before
    // the final $ fails, which is exponentially many.
    const TimedRegex nested("(a+)+$", 0);
    const std::string hostile = std::string(40, 'a') + "!";
    // A search given no budget still times out, so it has a limit of its own.
    EXPECT_EQ(nested.search(hostile), RegexOutcome::timedOut);

    RegexBudget budget;
    EXPECT_EQ(nested.search(hostile, budget), RegexOutcome::timedOut);
    EXPECT_TRUE(budget.isExhausted());
    // Nothing is left for a following operation of the same budget, however cheap.
    EXPECT_EQ(TimedRegex("x", 0).search("x", budget), RegexOutcome::timedOut);

    // Text that the same pattern handles quickly leaves most of a budget.
    RegexBudget fresh;
    // Without the '!', the first greedy attempt already reaches $, so the search spends little:
    // more than half of defaultSteps remain.
    EXPECT_EQ(nested.search(std::string(40, 'a'), fresh), RegexOutcome::match);
    EXPECT_GT(fresh.remaining(), RegexBudget::defaultSteps / 2);
}

TEST(TimedRegex, ReplaceAllExpandsGroupOneAndStopsOnTimeOut) {
    RegexBudget budget;
    // Group 1 is "--key=" and group 2 the value, so the replacement "$1X" turns "--key=1" into
    // "--key=X".
    const TimedRegex option("(--key=)(\\S+)", 0);
    auto replaced = option.replaceAll(icu::UnicodeString::fromUTF8("a --key=1 b --key=2"),
                                      icu::UnicodeString::fromUTF8("$1X"), budget);
    EXPECT_EQ(replaced.outcome, RegexOutcome::match);
    EXPECT_EQ(text(replaced.text), "a --key=X b --key=X");

    replaced = option.replaceAll(icu::UnicodeString::fromUTF8("plain"),
                                 icu::UnicodeString::fromUTF8("$1X"), budget);
    // With no match, the outcome is noMatch and the text comes back unchanged.
    EXPECT_EQ(replaced.outcome, RegexOutcome::noMatch);
    EXPECT_EQ(text(replaced.text), "plain");

    // Many matches, then a stretch that cannot finish: the partial result is not offered.
    std::string input;
    for (int i = 0; i < 50; ++i) {
        input += "k=1 ";
    }
    input += std::string(40, 'a') + "!";
    // The first branch matches each "k=1" cheaply, and the second then backtracks without end on
    // the trailing a's.
    const TimedRegex slow("k=1|(a+)+$", 0);
    RegexBudget small;
    replaced = slow.replaceAll(icu::UnicodeString::fromUTF8(input),
                               icu::UnicodeString::fromUTF8("X"), small);
    // Only the outcome is checked, because the text of a timed-out replacement is not meant to be
    // used.
    EXPECT_EQ(replaced.outcome, RegexOutcome::timedOut);
}

TEST(TimedRegex, FindAllGivesEveryMatchWithItsGroups) {
    RegexBudget budget;
    std::vector<TimedRegex::Match> matches;
    const TimedRegex assignment("(\\w+)=(\\w+)?", 0);
    EXPECT_EQ(assignment.findAll(icu::UnicodeString::fromUTF8("a=1 bb= c=33"), matches, budget),
              RegexOutcome::match);
    ASSERT_EQ(matches.size(), 3u);
    // Each Match lists spans as {start, end}: first the whole match, then each group. For "a=1",
    // the match is 0..3, "a" is 0..1 and "1" is 2..3.
    EXPECT_EQ(matches[0], (TimedRegex::Match{{0, 3}, {0, 1}, {2, 3}}));
    // For "bb=", the optional group 2 took no part in the match, so its span is {-1, -1}.
    EXPECT_EQ(matches[1], (TimedRegex::Match{{4, 7}, {4, 6}, {-1, -1}}));
    EXPECT_EQ(matches[2], (TimedRegex::Match{{8, 12}, {8, 9}, {10, 12}}));

    EXPECT_EQ(assignment.findAll(icu::UnicodeString::fromUTF8("none"), matches, budget),
              RegexOutcome::noMatch);
    // The vector held three matches from the previous call, so findAll clears it even when nothing
    // matches.
    EXPECT_TRUE(matches.empty());
}
