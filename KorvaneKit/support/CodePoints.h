#pragma once

#include <unicode/umachine.h>

#include <cstddef>
#include <string_view>

namespace korvane {

// One code point of UTF-8 text and the bytes [begin, end) it was decoded from.
struct CodePoint {
    UChar32 value = 0;  // negative for an ill-formed sequence
    size_t begin = 0;
    size_t end = 0;

    bool operator==(const CodePoint&) const = default;
};

// Decodes the code point that begins at byte `offset` of `text` (offset < text.size()).
// An ill-formed sequence decodes as one negative value spanning its maximal subpart: the lead
// byte and as many of the following bytes as could still have continued it, at least one
// byte, exactly as ICU's U8_NEXT does (and as Unicode recommends for replacement). Offsets
// are size_t throughout, so that text of any length decodes.
CodePoint decodeCodePoint(std::string_view text, size_t offset);

// Calls `visit(value, begin, end)` for each code point of `text` in order, as
// decodeCodePoint() decodes them.
template <typename Visit>
void forEachCodePoint(std::string_view text, Visit&& visit) {
    for (size_t offset = 0; offset < text.size();) {
        const CodePoint decoded = decodeCodePoint(text, offset);
        visit(decoded.value, decoded.begin, decoded.end);
        offset = decoded.end;
    }
}

}  // namespace korvane
