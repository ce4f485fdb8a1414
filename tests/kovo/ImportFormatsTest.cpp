// The three history listing formats as `kovo import` and `kovo insert` read them: one table per
// shell, run through the real tool, checking every stored row and every message.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "HistoryRows.h"
#include "ImportOutcomeLine.h"
#include "kovo/Environment.h"
#include "kovo/ImportRowID.h"
#include "support/Process.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;
using namespace std::string_literals;

namespace {

// What one entry of a listing gives: a stored row or a message on standard error.
struct Outcome {
    std::optional<int64_t> histId;  // the row's histId (fish: always 0)
    int64_t start = 0;
    std::string cmd;
    std::optional<int64_t> elapsed;
    std::string message;  // empty for a stored row

    static Outcome row(int64_t histId, int64_t start, std::string cmd,
                       std::optional<int64_t> elapsed = std::nullopt) {
        return {histId, start, std::move(cmd), elapsed, ""};
    }
    static Outcome fishRow(int64_t start, std::string cmd) {
        return {0, start, std::move(cmd), std::nullopt, ""};
    }
    static Outcome failure(std::string message) { return {std::nullopt, 0, "", {}, message}; }
};

struct Entry {
    std::string text;
    Outcome outcome;
};

std::string noMatch(const std::string& entry) {
    return "kovo could not parse inserted string - " + entry + "\n";
}
std::string badHistId(const std::string& text) {
    return "kovo could not parse hist id from " + text + "\n";
}
std::string badTimestamp(const std::string& text) {
    return "kovo could not parse timestamp from " + text + "\n";
}

const std::string replacement = "\xEF\xBF\xBD";
const std::string arabic100 = "\u0661\u0660\u0660";

class ImportFormatsTest : public ::testing::Test {
  protected:
    ProcessResult import(const std::string& shell, const std::string& listing) {
        return runKovo({"import", "--shell", shell, "-u", "ann", "--hostname", "box"},
                       {.standardInput = listing});
    }

    // Imports the entries joined by `separator` and checks the messages (each with the line its
    // entry starts on, and the closing count), the status and that exactly the expected rows
    // were added, fish rows numbered in the order they were saved.
    void importAndCheck(const std::string& shell, const std::vector<Entry>& entries,
                        const std::string& separator, const std::string& end) {
        std::string listing, messages;
        std::map<std::string, HistoryRow> expected = historyRows();
        int64_t fishIndex = 0;
        int64_t saved = 0;
        int64_t unreadable = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            const auto line = 1 + std::count(listing.begin(), listing.end(), '\n');
            listing += entries[i].text + (i + 1 < entries.size() ? separator : end);
            const Outcome& outcome = entries[i].outcome;
            if (!outcome.message.empty()) {
                messages += "line " + std::to_string(line) + ": " + outcome.message;
                ++unreadable;
                continue;
            }
            ++saved;
            const int64_t index = shell == "fish" ? fishIndex++ : *outcome.histId;
            const auto id = kovo::importRowID(dateFromSecondsSince1970(double(outcome.start)),
                                              index, kovo::hostName());
            expected[id] =
                HistoryRow{outcome.histId, outcome.cmd, outcome.start,   "",   "", "ann", "box",
                           std::nullopt,   "",          outcome.elapsed, shell};
        }
        const auto result = import(shell, listing);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError, messages + importOutcomeLine(saved, 0, unreadable));
        const auto stored = historyRows();
        EXPECT_EQ(stored.size(), expected.size());
        for (const auto& [id, row] : expected) {
            const auto found = stored.find(id);
            if (found == stored.end()) {
                ADD_FAILURE() << "missing row " << row;
            } else {
                EXPECT_EQ(found->second, row) << id;
            }
        }
    }

    // Runs `insert` in a session whose start record a first line already stored, then checks
    // that `input` stored `expectedCommand` as the session's next record.
    void insertAfterSessionStart(const std::string& shell, const std::string& seed,
                                 const std::string& input, const std::string& expectedCommand) {
        const std::string session = "S" + std::to_string(++sessions_);
        const std::vector<std::string> arguments{"insert", "--shell", shell, "-s", session};
        ASSERT_EQ(runKovo(arguments, {.standardInput = seed}).status, 0);
        const auto result = runKovo(arguments, {.standardInput = input});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.standardError, "");
        DataService service;
        const auto rows =
            service.execute("SELECT cmd FROM history WHERE sessionId = ? AND cmd != '' ORDER BY id",
                            {DatabaseValue::fromString(session)});
        ASSERT_EQ(rows.rows.size(), 1u) << input;
        EXPECT_EQ(rows.rows[0][0].text(), expectedCommand) << input;
    }

    // `insert` problems with its input: one message, status 0, nothing stored.
    void insertFails(const std::string& shell, const std::string& input,
                     const std::string& message) {
        const auto before = historyRows();
        const auto result =
            runKovo({"insert", "--shell", shell, "-s", "failing"}, {.standardInput = input});
        EXPECT_EQ(result.status, 0) << input;
        EXPECT_EQ(result.standardError, message) << input;
        EXPECT_EQ(historyRows(), before) << input;
    }

    TemporaryContainer container;
    int sessions_ = 0;
};

}  // namespace

TEST_F(ImportFormatsTest, ZshExtendedHistory) {
    importAndCheck(
        "zsh",
        {
            {"  12  100  0:05  ls -l", Outcome::row(12, 100, "ls -l", 5)},
            {"  13*  101  0:05  ls", Outcome::row(13, 101, "ls", 5)},
            {"  14  102  0:00  a", Outcome::row(14, 102, "a", 0)},
            {"  15  103  0:07  b", Outcome::row(15, 103, "b", 7)},
            {"  16  104  1:02:03  c", Outcome::row(16, 104, "c", 3723)},
            {"  17  105  123:45:06  d", Outcome::row(17, 105, "d", 445506)},
            {"  18  106  1:\u0660\u0662:03  e", Outcome::row(18, 106, "e", 3603)},
            // A duration beyond 64 bits is dropped; the command is kept.
            {"  19  107  153722867280912931:00:00  f", Outcome::row(19, 107, "f")},
            {"  20  108  0:05 g", Outcome::failure(noMatch("  20  108  0:05 g"))},
            {"  21  109  0:05   h", Outcome::row(21, 109, " h", 5)},
            {"  22  110  i", Outcome::failure(noMatch("  22  110  i"))},
            {"  23  111  0:01  echo a\\nb", Outcome::row(23, 111, "echo a\nb", 1)},
            {"  24  112  0:01  a\\tb", Outcome::row(24, 112, "a\\tb", 1)},
            {"  25  113  0:01  a\\\\nb", Outcome::row(25, 113, "a\\\nb", 1)},
            {"  12345678901234567890  114  0:01  j",
             Outcome::failure(badHistId("12345678901234567890"))},
            {"  26  " + arabic100 + "  0:01  k", Outcome::failure(badTimestamp(arabic100))},
            {"  27  99999999999999999999  0:01  l",
             Outcome::failure(badTimestamp("99999999999999999999"))},
            // No date holds this second exactly; rounding would store another time.
            {"  28  9007199254740993  0:01  m", Outcome::failure(badTimestamp("9007199254740993"))},
            {"  33  9007199254740992  0:01  far", Outcome::row(33, 9007199254740992, "far", 1)},
            {"", Outcome::failure(noMatch(""))},
            // A listing saved with CR LF line ends (the cases are joined with LF).
            {"  29  115  0:01  crlf\r", Outcome::row(29, 115, "crlf", 1)},
            {"  31  117  0:01  caf\xFF", Outcome::row(31, 117, "caf" + replacement, 1)},
            {"\t 32  118  0:01  tab", Outcome::row(32, 118, "tab", 1)},
            {"  9223372036854775807  119  0:01  max", Outcome::row(INT64_MAX, 119, "max", 1)},
        },
        "\n", "\n");

    const std::string seed = "  1  50  0:01  seed";
    insertAfterSessionStart("zsh", seed, "  40  200  0:01  first\nsecond\n", "first\nsecond");
    insertAfterSessionStart("zsh", seed, "  41  201  0:01  x\n\n", "x\n");
    insertAfterSessionStart("zsh", seed, "  42  202  0:01  y\r\n", "y\r\n");
    insertAfterSessionStart("zsh", seed, "\n \n  43  203  0:01  z", "z");
    insertAfterSessionStart("zsh", seed, "  44  204  0:01  a\\nb", "a\nb");
    insertFails("zsh", "ls -l\n", "kovo could not parse inserted string\n");
    insertFails("zsh", "  45  205  0:01\n", "kovo could not parse inserted string\n");
    insertFails("zsh", "  12345678901234567890  1  0:01  a", badHistId("12345678901234567890"));
    insertFails("zsh", "  1  " + arabic100 + "  0:01  a", badTimestamp(arabic100));
    insertFails("zsh", "  1  9007199254740993  0:01  a", badTimestamp("9007199254740993"));
    insertFails("zsh", "  1  2  0:01  caf\xFF",
                "kovo failed to parse inserted string as Unicode (UTF-8)\n");
    insertFails("zsh", "", "kovo did not received any data\n");
}

TEST_F(ImportFormatsTest, BashHistoryWithAndWithoutTimestamps) {
    // A line opens an entry when it shows a number and a start time as long as the entry
    // before it shows, whatever the number; after an entry without a start time (bash prints
    // none without HISTTIMEFORMAT) every line does, and otherwise a line continues the entry.
    importAndCheck(
        "bash",
        {
            // Without HISTTIMEFORMAT there is no start time, and a number's digits are not one.
            {"  14  ls", Outcome::failure(noMatch("  14  ls"))},
            {"  15  ls -la", Outcome::failure(noMatch("  15  ls -la"))},
            {"  16  7z x a.7z", Outcome::failure(noMatch("  16  7z x a.7z"))},
            {"  20  " + arabic100 + " x", Outcome::failure(badTimestamp(arabic100))},
            {"  12  100 ls", Outcome::row(12, 100, "ls")},
            {"  13  101    ls", Outcome::row(13, 101, "ls")},
            {"17 104 x", Outcome::row(17, 104, "x")},
            {"  18* 102 edited", Outcome::row(18, 102, "edited")},
            {"  19  103", Outcome::row(19, 103, "")},
            {"  22  121 a\r", Outcome::row(22, 121, "a")},
            {"  23  123 echo a\\nb", Outcome::row(23, 123, "echo a\\nb")},
            {"  24  124 caf\xFF", Outcome::row(24, 124, "caf" + replacement)},
            {"  25  125 cat <<X\n1 2 3\n  44 55 zz\nX\n",
             Outcome::row(25, 125, "cat <<X\n1 2 3\n  44 55 zz\nX\n")},
            {"  26  126 echo \"a\n\nb\"", Outcome::row(26, 126, "echo \"a\n\nb\"")},
            // Numbers that go down (two listings joined) and a line without a time.
            {"  3  127 cat > todo <<EOF\n4 apples\n  2 pears\nEOF",
             Outcome::row(3, 127, "cat > todo <<EOF\n4 apples\n  2 pears\nEOF")},
            {"  2  128 ls -la", Outcome::row(2, 128, "ls -la")},
        },
        "\n", "\n");
    // Text that begins with no number (an empty line, digits alone) or with one beyond 64 bits
    // lets the next line open an entry of its own.
    importAndCheck(
        "bash",
        {
            {"", Outcome::failure(noMatch(""))},
            {"55", Outcome::failure(noMatch("55"))},
            {"  12345678901234567890  121 a", Outcome::failure(badHistId("12345678901234567890"))},
            {"  5  ls", Outcome::failure(noMatch("  5  ls"))},
            {"  21  99999999999999999999 y",
             Outcome::failure(badTimestamp("99999999999999999999"))},
        },
        "\n", "\n");

    const std::string seed = "  1  50 seed";
    insertAfterSessionStart("bash", seed, "  40  200 first\nsecond", "first\nsecond");
    insertAfterSessionStart("bash", seed, "  41  201 x\n\n", "x\n");
    insertAfterSessionStart("bash", seed, "  42  202 a\\nb", "a\\nb");
    insertFails("bash", "  5  ls", "kovo could not parse inserted string\n");
    insertFails("bash", "  14  ls -la", "kovo could not parse inserted string\n");
    insertFails("bash", "  12345678901234567890  1 a", badHistId("12345678901234567890"));
    insertFails("bash", "  1  " + arabic100 + " a", badTimestamp(arabic100));
}

TEST_F(ImportFormatsTest, FishNulSeparatedAndPlainListings) {
    // As `history --null` prints it, with a line feed before each NUL and a final NUL.
    importAndCheck(
        "fish",
        {
            {"100 ls", Outcome::fishRow(100, "ls")},
            {"101  ls", Outcome::fishRow(101, " ls")},
            {"102 ", Outcome::fishRow(102, "")},
            {" 103 ls", Outcome::failure(noMatch(" 103 ls"))},
            {"104", Outcome::failure(noMatch("104"))},
            {"105 echo a\necho b", Outcome::fishRow(105, "echo a\necho b")},
            {arabic100 + " x", Outcome::failure(badTimestamp(arabic100))},
            {"107 echo a\\nb", Outcome::fishRow(107, "echo a\\nb")},
            {"99999999999999999999 y", Outcome::failure(badTimestamp("99999999999999999999"))},
            {"108 caf\xFF", Outcome::fishRow(108, "caf" + replacement)},
        },
        "\n\0"s, "\n\0"s);

    // Without the final NUL and without line feeds, as fish itself prints it.
    importAndCheck("fish",
                   {{"200 a", Outcome::fishRow(200, "a")}, {"201 b", Outcome::fishRow(201, "b")}},
                   "\0"s, "");

    // Without any NUL every line is an entry: the lines of a long command part ways.
    importAndCheck("fish",
                   {
                       {"300 for x in 1 2", Outcome::fishRow(300, "for x in 1 2")},
                       {"  echo $x", Outcome::failure(noMatch("  echo $x"))},
                       {"end", Outcome::failure(noMatch("end"))},
                   },
                   "\n", "\n");

    const std::string seed = "50 seed";
    insertAfterSessionStart("fish", seed, "400 echo a\necho b\n", "echo a\necho b");
    insertAfterSessionStart("fish", seed, "401 a\\nb", "a\\nb");
    insertFails("fish", " 100 ls", "kovo could not parse inserted string\n");
    insertFails("fish", arabic100 + " ls", badTimestamp(arabic100));
}
