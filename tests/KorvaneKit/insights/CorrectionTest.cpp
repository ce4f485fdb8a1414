#include <gtest/gtest.h>

#include "KorvaneKit/insights/Correction.h"

using namespace korvane;

namespace {

std::vector<std::string> chars(const std::string& ascii) {
    std::vector<std::string> list;
    for (const char c : ascii) {
        list.emplace_back(1, c);
    }
    return list;
}

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

const std::string eAcute = "\u00e9";                               // é as one code point
const std::string eCombining = "e\u0301";                          // e and a combining acute accent
const std::string longCommand = repeated("grep -r pattern ", 13);  // 208 characters

}  // namespace

TEST(Correction, EditDistance) {
    const struct {
        std::string a, b;
        int64_t distance;
    } cases[] = {
        {"", "", 0},
        {"", "abc", 3},
        {"abc", "", 3},
        {"abc", "abc", 0},
        {"lss", "ls", 1},
        {"gti", "git", 2},
        {"kitten", "sitting", 3},
        {"abcdefghij", "abcdeVWXYZ", 5},
        {repeated("a", 20), repeated("b", 6) + repeated("a", 12), 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Correction::editDistance(chars(c.a), chars(c.b)), c.distance)
            << c.a << "|" << c.b;
        EXPECT_EQ(Correction::editDistance(chars(c.b), chars(c.a)), c.distance)
            << c.b << "|" << c.a;
    }
    EXPECT_EQ(Correction::editDistance({eAcute, "x"}, {eCombining, "x"}), 1);
}

TEST(Correction, LikelyFixes) {
    const struct {
        std::string failed, fixed;
        bool likely;
    } cases[] = {
        // Arguments added or removed.
        {"git push", "git push origin main", true},
        {"ls -la /nowhere", "ls -la", true},
        {"git push", "git pushx", true},  // one edit; not an added argument, but close
        // One letter apart: distance 1, threshold 2.
        {"lss", "ls", true},
        // Ten characters, five different: distance 5, threshold 4.
        {"abcdefghij", "abcdeVWXYZ", false},
        // 20 and 18 characters at distance 8: threshold 8; at distance 9 it is missed.
        {repeated("a", 20), repeated("b", 6) + repeated("a", 12), true},
        {repeated("a", 20), repeated("b", 7) + repeated("a", 11), false},
        {"cd /usr/local/bin", "make install", false},
        // Only the first 200 characters count.
        {longCommand + repeated("a", 500), longCommand + repeated("b", 500), true},
        {repeated("a", 200) + "b", repeated("c", 200) + "b", false},
        // One empty text: the distance is the other's length, the threshold at least 2.
        {"", "ls", true},
        {"", "cat", false},
        // Canonically equivalent accents are the same character.
        {"echo caf" + eAcute, "echo caf" + eCombining + " au lait", true},
        {repeated(eCombining, 210), repeated(eAcute, 199) + "x", true},
        {repeated(eCombining, 4), repeated(eAcute, 4), true},
        {"caf" + eCombining + "s", "cafes", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Correction::isLikelyFix(c.failed, c.fixed), c.likely)
            << c.failed << " -> " << c.fixed;
    }
}

// The prefix rules need the word to end before the space: a combining mark after the space
// makes another character.
TEST(Correction, AddedArgumentsEndAtACharacterBoundary) {
    const std::string failed = repeated("abcdefghij", 3);
    EXPECT_TRUE(Correction::isLikelyFix(failed, failed + " --force"));
    EXPECT_FALSE(Correction::isLikelyFix(failed, failed + " \u0301" + repeated("z", 30)));
}
