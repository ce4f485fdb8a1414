#include "Korvane/shared/TextBeginning.h"

#include <gtest/gtest.h>

using namespace korvane;

// The beginning holds at most the units asked for, never half a character, and says whether
// the text goes on; from UTF-8 and from UTF-16 alike.
TEST(TextBeginningTest, CutsBetweenWholeCharacters) {
    const std::string pair = "\U0001F600";
    const auto tenTimes = [](const std::string& character) {
        std::string text;
        for (int time = 0; time < 10; ++time) {
            text += character;
        }
        return text;
    };
    const struct {
        std::string text;
        qsizetype most;
        QString expected;
        bool goesOn;
    } cases[] = {
        {"echo hello", 100, "echo hello", false},
        {"echo hello", 10, "echo hello", false},
        {"echo hello", 4, "echo", true},
        {"ab" + pair + "c", 3, "ab", true},
        {"ab" + pair + "c", 4, QString::fromStdString("ab" + pair), true},
        {"\u4e2d\u4e2d\u4e2d", 2, QString::fromUtf8("\u4e2d\u4e2d"), true},
        {"\u00e9\u00e9", 1, QString::fromUtf8("\u00e9"), true},
        // Longer than the bytes the UTF-8 cut reads first: it steps back to a character's start.
        {tenTimes("\u4e2d"), 2, QString::fromUtf8("\u4e2d\u4e2d"), true},
        {tenTimes(pair), 1, "", true},
        {"abc", 0, "", true},
        {"", 0, "", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text + " at " + std::to_string(test.most));
        const TextBeginning fromUtf8 = TextBeginning::of(test.text, test.most);
        EXPECT_EQ(fromUtf8.text, test.expected);
        EXPECT_EQ(fromUtf8.goesOn, test.goesOn);
        const TextBeginning fromUtf16 =
            TextBeginning::of(QString::fromStdString(test.text), test.most);
        EXPECT_EQ(fromUtf16.text, test.expected);
        EXPECT_EQ(fromUtf16.goesOn, test.goesOn);
    }
}
