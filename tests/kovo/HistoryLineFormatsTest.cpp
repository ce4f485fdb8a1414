#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "KorvaneKit/storage/ObjectID.h"
#include "kovo/HistoryEntries.h"
#include "kovo/HistoryLineFormats.h"
#include "kovo/ImportRowID.h"

using namespace kovo;
using namespace std::string_literals;
using namespace std::string_view_literals;

// Arabic-Indic digits: decimal digits to the patterns, but not numbers to the conversions.
static const std::string arabicOneTwo = "\u0661\u0662";

TEST(HistoryLineFormats, DecimalNumbersAreAsciiAndFitSixtyFourBits) {
    const std::pair<std::string, std::optional<int64_t>> cases[] = {
        {"0", 0},
        {"42", 42},
        {"+7", 7},
        {"-7", -7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"12345678901234567890", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"1 ", std::nullopt},
        {arabicOneTwo, std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(decimalInt64(text), expected) << text;
    }
}

TEST(HistoryLineFormats, ZshDurationsAreExactOrAbsent) {
    const std::pair<std::string, std::optional<int64_t>> cases[] = {
        {"0:00", 0},
        {"0:07", 7},
        {"0:05", 5},
        {"12:34", 754},
        {"1:02:03", 3723},
        {"1:0:0:0", 216000},
        {"123:45:06", 445506},
        {"1:" + std::string("\u0660\u0662") + ":03", 3603},  // other-script piece counts 0
        {"0:0:0:0:0:0:0:0:0:0:0:0:5", 5},                    // zero pieces never overflow
        {"1:0:0:0:0:0:0:0:0:0:0:0", std::nullopt},           // 60^11 leaves 64 bits
        {"2562047788015215:30:07", INT64_MAX},
        {"2562047788015215:30:08", std::nullopt},
        {"99999999999999999999:00", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(zshDuration(text), expected) << text;
    }
}

TEST(HistoryLineFormats, ZshCommandsTurnOnlyBackslashNIntoLineFeeds) {
    EXPECT_EQ(zshCommand("echo a\\nb"), "echo a\nb");
    EXPECT_EQ(zshCommand("a\\tb"), "a\\tb");
    EXPECT_EQ(zshCommand("a\\\\nb"), "a\\\nb");
    EXPECT_EQ(zshCommand("trailing\\"), "trailing\\");
}

TEST(HistoryLineFormats, StartTimesMustHaveAnExactDate) {
    EXPECT_EQ(startSeconds("1700000000"), 1700000000);
    EXPECT_EQ(startSeconds("9007199254740992"), 9007199254740992);  // 2^53
    EXPECT_EQ(startSeconds("9007199254740993"), std::nullopt);      // would round
    EXPECT_EQ(startSeconds("9223372036854775807"), std::nullopt);   // rounds to 2^63
    EXPECT_EQ(startSeconds(arabicOneTwo), std::nullopt);
}

TEST(HistoryLineFormats, ShellValuesChooseTheFormatByLastPathComponent) {
    EXPECT_EQ(historyLineFormatForShell("fish"), HistoryLineFormat::fish);
    EXPECT_EQ(historyLineFormatForShell("/usr/local/bin/fish"), HistoryLineFormat::fish);
    EXPECT_EQ(historyLineFormatForShell("/usr/bin/bash"), HistoryLineFormat::bash);
    EXPECT_EQ(historyLineFormatForShell("Fish"), HistoryLineFormat::zsh);
    EXPECT_EQ(historyLineFormatForShell("BASH"), HistoryLineFormat::zsh);
    EXPECT_EQ(historyLineFormatForShell("/bin/ksh"), HistoryLineFormat::zsh);
    EXPECT_EQ(historyLineFormatForShell(""), HistoryLineFormat::zsh);
}

TEST(HistoryLineFormats, PatternsMatchAnchoredAndTakeTheRestAsCommand) {
    HistoryLineMatcher zsh(HistoryLineFormat::zsh);
    auto groups = zsh.match("  12  100  0:05  ls\nmore\n");
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups->histId, "12");
    EXPECT_EQ(groups->timestamp, "100");
    EXPECT_EQ(groups->duration, "0:05");
    EXPECT_EQ(groups->command, "ls\nmore\n");  // line feeds stay in the command
    EXPECT_FALSE(zsh.match("x  12  100  0:05  ls"));

    HistoryLineMatcher fish(HistoryLineFormat::fish);
    EXPECT_FALSE(fish.match("\n100 ls"));
    EXPECT_FALSE(fish.match(" 100 ls"));
    groups = fish.match("100\tls");
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups->command, "ls");
}

TEST(HistoryEntries, LinesSplitAtLineFeedsAndAtCrLf) {
    using Lines = std::vector<std::string_view>;
    EXPECT_EQ(splitHistoryLines(""), Lines{});
    EXPECT_EQ(splitHistoryLines("\n"), Lines{""});
    EXPECT_EQ(splitHistoryLines("a\n\nb"), (Lines{"a", "", "b"}));
    EXPECT_EQ(splitHistoryLines("a\nb\n"), (Lines{"a", "b"}));
    EXPECT_EQ(splitHistoryLines("a\n\n"), (Lines{"a", ""}));
    EXPECT_EQ(splitHistoryLines("a\r\nb\r\n"), (Lines{"a", "b"}));
    EXPECT_EQ(splitHistoryLines("a\r\n\nb"), (Lines{"a", "", "b"}));
    EXPECT_EQ(splitHistoryLines("\r\n\r\ra\rb\r"), (Lines{"", "\r\ra\rb\r"}));
}

TEST(HistoryEntries, FishEntriesSplitAtNulAndLoseSurroundingLineBreaks) {
    using Lines = std::vector<std::string_view>;
    const std::string listing = "1 a\0\n2 b\nc\0\n\0\r\n\xE2\x80\xA8\0 3 d \0"s;
    EXPECT_EQ(splitHistoryEntries(listing, HistoryLineFormat::fish),
              (Lines{"1 a", "2 b\nc", " 3 d "}));
    EXPECT_EQ(splitHistoryEntries("1 a\n2 b\n", HistoryLineFormat::fish), (Lines{"1 a", "2 b"}));
    EXPECT_EQ(splitHistoryEntries("1 a\0"s, HistoryLineFormat::bash), Lines{"1 a\0"sv});
}

// bash lists a command of several lines as it is; each of its entries opens with a number and a
// start time, and the numbers skip where the listing was filtered and go down where two were
// joined.
TEST(HistoryEntries, BashLinesContinueTheEntryBeforeThemUnlessTheyShowANumberAndAStartTime) {
    using Lines = std::vector<std::string_view>;
    const struct {
        std::string listing;
        Lines entries;
    } cases[] = {
        {"    1  10 a\nb\n    2  11 c\n 5 x\n\n    3* 12 d\n",
         {"    1  10 a\nb", "    2  11 c\n 5 x\n", "    3* 12 d"}},
        // Before the first number, and after one beyond 64 bits, every line is an entry.
        {"x\ny\n    7  10 a\n", {"x", "y", "    7  10 a"}},
        {"  99999999999999999999 1 a\nb\n", {"  99999999999999999999 1 a", "b"}},
        // Without start times, the numbers still open the entries.
        {"    1  ls\n    2  pwd\n", {"    1  ls", "    2  pwd"}},
        // Numbers that skip (`history | grep`) open entries when a start time follows them.
        {"    5  1767225600 docker ps\n   17  1767225700 docker compose up -d\n"
         "   42  1767225800 docker logs -f web\n",
         {"    5  1767225600 docker ps", "   17  1767225700 docker compose up -d",
          "   42  1767225800 docker logs -f web"}},
        {"  100* 1767225600 a\n  205  1767225601\n", {"  100* 1767225600 a", "  205  1767225601"}},
        // A command's own lines: a number without a time like the entry's continues it, also
        // the next number.
        {"    2  1700000020 cat <<X\n  44 55 zz\n   70 ls\n    3 pears\nX\n"
         "    3  1700000040 c\n",
         {"    2  1700000020 cat <<X\n  44 55 zz\n   70 ls\n    3 pears\nX",
          "    3  1700000040 c"}},
        // Listings joined: a lower number with a start time opens an entry.
        {"    7  1700000020 a\n    8  1700000030 b\n    1  1600000000 c\n    2  1600000010 d\n",
         {"    7  1700000020 a", "    8  1700000030 b", "    1  1600000000 c",
          "    2  1600000010 d"}},
    };
    for (const auto& [listing, entries] : cases) {
        EXPECT_EQ(splitHistoryEntries(listing, HistoryLineFormat::bash), entries) << listing;
    }
}

TEST(ImportRowID, HighIndexBitsGoIntoTheSessionText) {
    const auto date = korvane::dateFromSecondsSince1970(1700000000);
    const std::tuple<int64_t, const char*, int64_t> cases[] = {
        {4464, "", 4464},     {70000, "#1", 4464}, {65536, "#1", 0},
        {200000, "#3", 3392}, {-1, "#-1", 0xFFFF},
    };
    for (const auto& [index, session, command] : cases) {
        EXPECT_EQ(importRowID(date, index, "host"),
                  korvane::ObjectID::generate(date, session, command, "host"))
            << index;
    }
}

// The command group always runs to the end of the entry, also when a bash line has none.
TEST(HistoryLineFormats, BashCommandGroupEndsTheEntryEvenWhenEmpty) {
    HistoryLineMatcher matcher(HistoryLineFormat::bash);
    for (const std::string entry : {"  7  5", "  7  5 ", "  7  5 ls -la"}) {
        const auto groups = matcher.match(entry);
        ASSERT_TRUE(groups) << entry;
        EXPECT_EQ(groups->command.data() + groups->command.size(), entry.data() + entry.size())
            << entry;
    }
}
