#include <gtest/gtest.h>

#include "KorvaneKit/storage/Connection.h"
#include "KorvaneKit/storage/ShellCommand.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;

namespace {

TEST(ShellCommand, ProgramIsTheFirstWordThatIsNotAnAssignment) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"git commit -m x", "git"},
        {"LANG=C FOO=bar make -j4", "make"},
        {"  \tls", "ls"},
        {"\r\n ls -l", "ls"},
        {"A=1", ""},
        {"A=1 B=2", ""},
        {"", ""},
        {"   ", ""},
        {"=x y", "=x"},
        {"a=b=c cmd", "cmd"},
        {"./build.sh --fast", "./build.sh"},
        {"sudo rm -rf x", "sudo"},
        {"echo=1", ""},
        {"'A=1' x", "x"},
        // Every Unicode space separates words, not only the ASCII ones.
        {"LANG=C\u00A0make", "make"},
        {"\u3000A=1\u3000vim\u3000x", "vim"},
        {"ls\u2003-la", "ls"},
        {"\u00E9dit=1 caf\u00E9 x", "caf\u00E9"},
        // A combining mark belongs to the character before it.
        {"e\u0301cho hi", "e\u0301cho"},
        {"A\u0301=1 x", "x"},
        // "=" with a mark on it is another character, and so no assignment.
        {"a=\u0301b x", "a=\u0301b"},
    };
    for (const auto& [line, program] : cases) {
        EXPECT_EQ(ShellCommand::program(line), program) << "for \"" << line << "\"";
    }
}

TEST(ShellCommand, ProgramFunctionInSql) {
    korvane::testing::TemporaryContainer container;  // for log files
    DatabaseConnection connection("", true);
    const std::pair<const char*, DatabaseValue> cases[] = {
        {"SELECT korvane_program(NULL)", DatabaseValue()},
        {"SELECT korvane_program(42)", DatabaseValue::fromString("42")},
        {"SELECT korvane_program(1.5)", DatabaseValue::fromString("1.5")},
        {"SELECT korvane_program('')", DatabaseValue::fromString("")},
        {"SELECT korvane_program('A=1 B=2')", DatabaseValue::fromString("")},
        {"SELECT korvane_program('FOO=1 make -j4')", DatabaseValue::fromString("make")},
        {"SELECT korvane_program('caf\u00E9\u00A0x')", DatabaseValue::fromString("caf\u00E9")},
        // Text ends at an embedded NUL.
        {"SELECT korvane_program(CAST(x'41003D31206C73' AS TEXT))", DatabaseValue::fromString("A")},
    };
    for (const auto& [sql, expected] : cases) {
        EXPECT_EQ(connection.execute(sql).rows.at(0).at(0), expected) << sql;
    }
}

// A first word longer than what is looked at: the program is the part looked at, whole
// characters only, in C++ and in SQL.
TEST(ShellCommand, AVeryLongFirstWordIsReadOnlyAsFarAsIsExamined) {
    korvane::testing::TemporaryContainer container;  // for log files
    DatabaseConnection connection("", true);
    std::string emoji;
    while (emoji.size() < 1'000'000) {
        emoji += "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466\U0001F1E9\U0001F1EA";
    }
    for (const std::string& word : {std::string(1'000'000, 'x'), emoji}) {
        const std::string line = word + " --flag";
        const std::string_view program = ShellCommand::program(line);
        EXPECT_LE(program.size(), ShellCommand::examinedBytes);
        EXPECT_GT(program.size(), ShellCommand::examinedBytes - 4);
        EXPECT_EQ(program, std::string_view(word).substr(0, program.size()));
        // Never a continuation byte first after the cut.
        EXPECT_NE(static_cast<unsigned char>(word[program.size()]) & 0xC0, 0x80);
        EXPECT_EQ(connection.execute("SELECT korvane_program(?)", {DatabaseValue::fromString(line)})
                      .rows.at(0)
                      .at(0),
                  DatabaseValue::fromString(std::string(program)));
    }
}

}  // namespace
