/*
 * Judges blankness code point by code point: it decodes the UTF-8 and accepts only the listed
 * control characters or ICU's separator categories.
 */
#include "kovo/TextTrimming.h"

#include <unicode/uchar.h>

#include "KorvaneKit/support/CodePoints.h"

namespace kovo {

bool isBlank(std::string_view text) {
    for (size_t offset = 0; offset < text.size();) {
        const auto [c, begin, end] = korvane::decodeCodePoint(text, offset);
        offset = end;
        // Any negative value from the decoder ends the check with false.
        if (c < 0) {
            return false;
        }
        const bool whiteSpace = c == 0x09 || (c >= 0x0A && c <= 0x0D) || c == 0x85;
        const auto category = u_charType(c);
        if (!whiteSpace && category != U_SPACE_SEPARATOR && category != U_LINE_SEPARATOR &&
            category != U_PARAGRAPH_SEPARATOR) {
            return false;
        }
    }
    // Empty text finds nothing that is not blank, so it counts as blank.
    return true;
}

}  // namespace kovo
