#include "kovo/TextTrimming.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace kovo {

bool isBlank(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t offset = 0;
    while (offset < length) {
        UChar32 c;
        U8_NEXT(bytes, offset, length, c);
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
    return true;
}

}  // namespace kovo
