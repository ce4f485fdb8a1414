#include "KorvaneKit/support/Utf8.h"

#include <cstdint>
#include <cstring>

#include "KorvaneKit/support/CodePoints.h"

namespace korvane {
namespace {

// The first byte at or after `offset` that is not ASCII, or the size. Most text is ASCII:
// looking at eight bytes at a time keeps the check of long text quick.
size_t endOfAscii(std::string_view bytes, size_t offset) {
    constexpr uint64_t highBits = 0x8080808080808080;
    for (uint64_t word = 0; bytes.size() - offset >= sizeof word; offset += sizeof word) {
        std::memcpy(&word, bytes.data() + offset, sizeof word);
        if ((word & highBits) != 0) {
            break;
        }
    }
    while (offset < bytes.size() && static_cast<uint8_t>(bytes[offset]) < 0x80) {
        ++offset;
    }
    return offset;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    for (size_t offset = endOfAscii(bytes, 0); offset < bytes.size();
         offset = endOfAscii(bytes, offset)) {
        const CodePoint decoded = decodeCodePoint(bytes, offset);
        if (decoded.value < 0) {
            return false;
        }
        offset = decoded.end;
    }
    return true;
}

std::string repairingUtf8(std::string_view bytes) {
    // Fast path: most text is already valid.
    if (isValidUtf8(bytes)) {
        return std::string(bytes);
    }
    std::string repaired;
    repaired.reserve(bytes.size() + 8);
    forEachCodePoint(bytes, [&](UChar32 value, size_t begin, size_t end) {
        if (value < 0) {
            repaired += "\xEF\xBF\xBD";
        } else {
            repaired.append(bytes.substr(begin, end - begin));
        }
    });
    return repaired;
}

std::string repairingUtf8UpToNul(std::string_view bytes) {
    const auto nul = bytes.find('\0');
    return repairingUtf8(nul == std::string_view::npos ? bytes : bytes.substr(0, nul));
}

}  // namespace korvane
