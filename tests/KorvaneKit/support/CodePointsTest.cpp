#include "KorvaneKit/support/CodePoints.h"

#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <ostream>
#include <string>
#include <vector>

namespace korvane {

void PrintTo(const CodePoint& point, std::ostream* out) {
    *out << point.value << "@" << point.begin << "-" << point.end;
}

}  // namespace korvane

using namespace korvane;

namespace {

std::vector<CodePoint> decoded(std::string_view text) {
    std::vector<CodePoint> points;
    forEachCodePoint(text, [&](UChar32 value, size_t begin, size_t end) {
        points.push_back({value, begin, end});
    });
    return points;
}

// The same text as ICU's U8_NEXT decodes it (on 32-bit offsets, fine for short text).
std::vector<CodePoint> decodedByIcu(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::vector<CodePoint> points;
    for (int32_t offset = 0; offset < length;) {
        const int32_t begin = offset;
        UChar32 value = 0;
        U8_NEXT(bytes, offset, length, value);
        points.push_back({value, static_cast<size_t>(begin), static_cast<size_t>(offset)});
    }
    return points;
}

std::string hex(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<uint8_t>(c);
        out += {digits[byte >> 4], digits[byte & 0xF], ' '};
    }
    return out;
}

constexpr UChar32 bad = U_SENTINEL;

}  // namespace

TEST(CodePoints, IllFormedSequencesSpanTheirMaximalSubpart) {
    struct Case {
        std::string text;
        std::vector<CodePoint> points;
    };
    const Case cases[] = {
        {"", {}},
        {"a\x7F", {{'a', 0, 1}, {0x7F, 1, 2}}},
        {"\xC3\xA9", {{0xE9, 0, 2}}},
        {"\xE2\x82\xAC", {{0x20AC, 0, 3}}},
        {"\xF0\x9F\x98\x80", {{0x1F600, 0, 4}}},
        {"\xF4\x8F\xBF\xBF", {{0x10FFFF, 0, 4}}},
        // A lone trail byte, and lead bytes that never begin a sequence.
        {"\x80", {{bad, 0, 1}}},
        {"\xC0\xAF", {{bad, 0, 1}, {bad, 1, 2}}},
        {"\xF5\x80", {{bad, 0, 1}, {bad, 1, 2}}},
        {"\xFF", {{bad, 0, 1}}},
        // Overlong forms, surrogates and values past U+10FFFF end at their lead byte.
        {"\xE0\x9F\xBF", {{bad, 0, 1}, {bad, 1, 2}, {bad, 2, 3}}},
        {"\xED\xA0\x80", {{bad, 0, 1}, {bad, 1, 2}, {bad, 2, 3}}},
        {"\xF0\x8F\xBF\xBF", {{bad, 0, 1}, {bad, 1, 2}, {bad, 2, 3}, {bad, 3, 4}}},
        {"\xF4\x90\x80\x80", {{bad, 0, 1}, {bad, 1, 2}, {bad, 2, 3}, {bad, 3, 4}}},
        // A sequence cut short is one ill-formed part, whether by the end or by another byte.
        {"\xE2\x82", {{bad, 0, 2}}},
        {"a\xF1\x80\x80z", {{'a', 0, 1}, {bad, 1, 4}, {'z', 4, 5}}},
        {"\xF1\x80\x80\xC3\xA9", {{bad, 0, 3}, {0xE9, 3, 5}}},
        {"\xE2\x82\xE2\x82\xAC", {{bad, 0, 2}, {0x20AC, 2, 5}}},
    };
    for (const auto& [text, points] : cases) {
        EXPECT_EQ(decoded(text), points) << hex(text);
    }
}

// Every sequence of up to two bytes, and every lead byte followed by three bytes drawn from
// the edges of the trail ranges and from lead bytes, decodes as U8_NEXT decodes it.
TEST(CodePoints, DecodeAsIcuDoes) {
    for (int first = 0; first < 256; ++first) {
        for (int second = -1; second < 256; ++second) {
            std::string text(1, static_cast<char>(first));
            if (second >= 0) {
                text += static_cast<char>(second);
            }
            ASSERT_EQ(decoded(text), decodedByIcu(text)) << hex(text);
        }
    }
    const uint8_t edges[] = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                             0xBF, 0xC0, 0xC2, 0xE0, 0xF0, 0xF4, 0xFF};
    for (int lead = 0x80; lead < 256; ++lead) {
        for (const uint8_t second : edges) {
            for (const uint8_t third : edges) {
                for (const uint8_t fourth : edges) {
                    const char bytes[] = {static_cast<char>(lead), static_cast<char>(second),
                                          static_cast<char>(third), static_cast<char>(fourth)};
                    const std::string_view text(bytes, sizeof bytes);
                    ASSERT_EQ(decoded(text), decodedByIcu(text)) << hex(text);
                }
            }
        }
    }
}
