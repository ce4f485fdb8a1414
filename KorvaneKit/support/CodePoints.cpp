#include "KorvaneKit/support/CodePoints.h"

#include <cstdint>

namespace korvane {

CodePoint decodeCodePoint(std::string_view text, size_t offset) {
    const auto byteAt = [text](size_t index) { return static_cast<uint8_t>(text[index]); };
    const uint8_t lead = byteAt(offset);
    if (lead < 0x80) {
        return {lead, offset, offset + 1};
    }
    // The first trail byte has a narrower range after E0, ED, F0 and F4: the rest of its range
    // would encode overlong forms, surrogates or values past U+10FFFF.
    size_t trailBytes = 0;
    uint8_t firstLow = 0x80;
    uint8_t firstHigh = 0xBF;
    UChar32 value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailBytes = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailBytes = 2;
        value = lead & 0x0F;
        firstLow = lead == 0xE0 ? 0xA0 : 0x80;
        firstHigh = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailBytes = 3;
        value = lead & 0x07;
        firstLow = lead == 0xF0 ? 0x90 : 0x80;
        firstHigh = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {U_SENTINEL, offset, offset + 1};
    }
    size_t end = offset + 1;
    for (size_t trail = 0; trail < trailBytes; ++trail, ++end) {
        if (end == text.size()) {
            return {U_SENTINEL, offset, end};
        }
        const uint8_t byte = byteAt(end);
        if (byte < (trail == 0 ? firstLow : 0x80) || byte > (trail == 0 ? firstHigh : 0xBF)) {
            return {U_SENTINEL, offset, end};
        }
        value = (value << 6) | (byte & 0x3F);
    }
    return {value, offset, end};
}

}  // namespace korvane
