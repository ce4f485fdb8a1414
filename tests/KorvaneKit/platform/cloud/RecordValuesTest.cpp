/*
 * Checks that RecordValues encoding matches the JSON library's compact dump byte for byte, that
 * decoding reverses it, that integerOf accepts a number only when its truncated value fits in
 * int64_t, and that invalid UTF-8 fails with the library's type_error. Fixed cases cover escapes,
 * every ASCII byte, non-ASCII text, integer limits and doubles, and a seeded random round adds
 * mixed text.
 */
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <vector>

#include "KorvaneKit/platform/cloud/Record.h"

namespace korvane::cloud {
namespace {

// The encoding as the JSON library writes a whole document: sealed values already stored and
// peers of earlier versions hold exactly these bytes.
std::string libraryEncoding(const RecordValues& values) {
    // nlohmann::json objects keep keys sorted and dump() writes no spaces, so this is the
    // reference byte sequence.
    auto object = nlohmann::json::object();
    for (const auto& [key, value] : values) {
        // The init-capture copies the structured binding's name, since the binding itself cannot
        // be captured by a lambda before C++20.
        std::visit([&object, &key = key](const auto& v) { object[key] = v; }, value);
    }
    return object.dump();
}

TEST(RecordValuesTest, EncodesByteForByteAsTheJsonLibrary) {
    std::string everyAscii;
    for (int c = 0; c < 0x80; ++c) {
        everyAscii.push_back(static_cast<char>(c));
    }
    const std::vector<RecordValues> cases = {
        {},
        {{"cmd", std::string("ls -la")}, {"timestamp", int64_t{1700000000}}},
        {{"cmd", std::string("echo \"a\\b\" 'c' $HOME/x\t|y\n")}, {"exitCode", int64_t{-1}}},
        {{"all", everyAscii}, {"", std::string()}},
        {{"unicode", std::string("grep 'é' ✓ 日本 \xf0\x9f\x98\x80\x7f")}},
        {{"min", std::numeric_limits<int64_t>::min()},
         {"max", std::numeric_limits<int64_t>::max()},
         {"zero", int64_t{0}}},
        {{"real", 1.5}, {"whole", 3.0}, {"tiny", 1e-300}, {"third", 1.0 / 3}},
        {{"key \"quoted\"\x01", std::string("v")}, {"ключ", int64_t{7}}},
    };
    for (const auto& values : cases) {
        const auto expected = libraryEncoding(values);
        EXPECT_EQ(encodeValues(values), expected);
        // Decoding the library's own output must give back the same map, so both directions are
        // tested.
        EXPECT_EQ(decodeValues(expected), values) << expected;
    }

    // Random text from pieces that need care (whole characters, so that the text stays UTF-8).
    const std::vector<std::string> pieces = {
        "a",    "Z",  "0",  " ",  "\"", "\\",   "/",
        "\b",   "\f", "\n", "\r", "\t", "\x01", "\x1f",
        "\x7f", "{",  ":",  ",",  "é",  "✓",    "\xf0\x9f\x98\x80"};
    // The fixed seed makes all 2000 rounds repeat exactly on every run.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const auto length = random() % 24;
        for (size_t i = 0; i < length; ++i) {
            text += pieces[random() % pieces.size()];
        }
        // The text is used as a key as well, so key escaping is tested with the same pieces.
        const RecordValues values{{"cmd", text}, {text, int64_t{round}}};
        EXPECT_EQ(encodeValues(values), libraryEncoding(values));
    }
}

// Another device's numbers are read only where a 64-bit integer holds their integer part.
TEST(RecordValuesTest, FetchedNumbersGiveAnIntegerOnlyWithinRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Doubles are truncated toward zero: 3.9 gives 3 and -3.9 gives -3; -2^63 fits exactly, while
    // 2^63 is one past the maximum and gives none, as do NaN, infinity and strings.
    const std::vector<std::pair<RecordValue, std::optional<int64_t>>> cases = {
        {RecordValue(int64_t{42}), 42},
        {RecordValue(std::numeric_limits<int64_t>::min()), std::numeric_limits<int64_t>::min()},
        {RecordValue(3.9), 3},
        {RecordValue(-3.9), -3},
        {RecordValue(-9223372036854775808.0), std::numeric_limits<int64_t>::min()},
        {RecordValue(9223372036854775808.0), std::nullopt},
        {RecordValue(1e300), std::nullopt},
        {RecordValue(-1e19), std::nullopt},
        {RecordValue(nan), std::nullopt},
        {RecordValue(infinity), std::nullopt},
        {RecordValue(std::string("7")), std::nullopt},
    };
    for (size_t index = 0; index < cases.size(); ++index) {
        EXPECT_EQ(integerOf(cases[index].first), cases[index].second) << "case " << index;
    }
}

TEST(RecordValuesTest, InvalidUtf8FailsAsTheJsonLibraryDoes) {
    // A byte that cannot start a character, and two multi-byte sequences cut short at the end of
    // the text.
    for (const std::string& text :
         {std::string("ls \xff"), std::string("\xc3"), std::string("a\xe2\x82")}) {
        const RecordValues values{{"cmd", text}};
        EXPECT_THROW(libraryEncoding(values), nlohmann::json::type_error);
        EXPECT_THROW(encodeValues(values), nlohmann::json::type_error);
    }
}

}  // namespace
}  // namespace korvane::cloud
