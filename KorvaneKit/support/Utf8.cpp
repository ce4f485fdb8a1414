#include "KorvaneKit/support/Utf8.h"

#include <unicode/utf8.h>

namespace korvane {

bool isValidUtf8(std::string_view bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const int32_t length = static_cast<int32_t>(bytes.size());
    int32_t offset = 0;
    while (offset < length) {
        UChar32 c;
        U8_NEXT(data, offset, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

std::string repairingUtf8(std::string_view bytes) {
    // Fast path: most text is already valid.
    if (isValidUtf8(bytes)) {
        return std::string(bytes);
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const int32_t length = static_cast<int32_t>(bytes.size());
    int32_t offset = 0;
    std::string repaired;
    repaired.reserve(bytes.size() + 8);
    while (offset < length) {
        const int32_t start = offset;
        UChar32 c;
        U8_NEXT(data, offset, length, c);
        if (c < 0) {
            repaired += "\xEF\xBF\xBD";
        } else {
            repaired.append(bytes.data() + start, static_cast<size_t>(offset - start));
        }
    }
    return repaired;
}

std::string repairingUtf8UpToNul(std::string_view bytes) {
    const auto nul = bytes.find('\0');
    return repairingUtf8(nul == std::string_view::npos ? bytes : bytes.substr(0, nul));
}

}  // namespace korvane
