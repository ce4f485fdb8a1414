#include "KorvaneKit/storage/ObjectID.h"

#include <unicode/utf16.h>

#include <array>
#include <vector>

#include "KorvaneKit/storage/DatabaseValue.h"
#include "KorvaneKit/storage/KeyedHash.h"
#include "KorvaneKit/support/CodePoints.h"

namespace korvane {
namespace {

// Texts longer than this hash only their first, middle and last 32 code units.
constexpr size_t hashEverythingLimit = 96;

std::u16string utf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    forEachCodePoint(utf8, [&](UChar32 c, size_t, size_t) {
        if (c < 0) {
            c = 0xFFFD;
        }
        if (c <= 0xFFFF) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            out.push_back(static_cast<char16_t>(U16_LEAD(c)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        }
    });
    return out;
}

}  // namespace

uint64_t ObjectID::stringHash(std::string_view text) {
    const std::u16string units = utf16(text);
    const size_t length = units.size();
    uint64_t result = length;
    auto fourUnits = [&](size_t at) {
        result = result * 67503105 + units[at] * 16974593ull + units[at + 1] * 66049ull +
                 units[at + 2] * 257ull + units[at + 3];
    };
    if (length <= hashEverythingLimit) {
        size_t at = 0;
        for (; at + 4 <= length; at += 4) {
            fourUnits(at);
        }
        for (; at < length; ++at) {
            result = result * 257 + units[at];
        }
    } else {
        for (size_t at = 0; at < 32; at += 4) {
            fourUnits(at);
        }
        const size_t middle = (length >> 1) - 16;
        for (size_t at = middle; at < middle + 32; at += 4) {
            fourUnits(at);
        }
        for (size_t at = length - 32; at < length; at += 4) {
            fourUnits(at);
        }
    }
    return result + (result << (length & 31));
}

std::string ObjectID::generate(Date date, std::string_view sessionId, int64_t commandId,
                               std::string_view hostName) {
    const uint64_t seconds = static_cast<uint64_t>(unixSeconds(date).value_or(0));
    const uint64_t host = stringHash(hostName);
    const uint64_t session = stringHash(sessionId);
    const uint64_t command = static_cast<uint64_t>(commandId);
    const uint8_t bytes[12] = {
        static_cast<uint8_t>(seconds >> 24), static_cast<uint8_t>(seconds >> 16),
        static_cast<uint8_t>(seconds >> 8),  static_cast<uint8_t>(seconds),
        static_cast<uint8_t>(host >> 16),    static_cast<uint8_t>(host >> 8),
        static_cast<uint8_t>(host),          static_cast<uint8_t>(session >> 16),
        static_cast<uint8_t>(session >> 8),  static_cast<uint8_t>(session),
        static_cast<uint8_t>(command >> 8),  static_cast<uint8_t>(command),
    };
    static constexpr char digits[] = "0123456789abcdef";
    std::string id;
    id.reserve(24);
    for (const uint8_t byte : bytes) {
        id += digits[byte >> 4];
        id += digits[byte & 0x0F];
    }
    return id;
}

namespace {

std::string withHashSuffix(std::string_view id, uint64_t hash) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string derivedID(id);
    derivedID += '-';
    for (int shift = 60; shift >= 0; shift -= 4) {
        derivedID += digits[(hash >> shift) & 0x0F];
    }
    return derivedID;
}

}  // namespace

std::string ObjectID::derived(std::string_view id, std::string_view command, std::string_view key) {
    // Not stringHash(): it samples long texts and reads ill-formed UTF-8 as replacement
    // characters, so commands that differ only elsewhere would derive the same identifier.
    // The identifier keeps the first 8 bytes of the hash.
    const std::array<unsigned char, 16> digest = keyedHash(command, key);
    uint64_t hash = 0;
    for (size_t i = 0; i < 8; ++i) {
        hash = (hash << 8) | digest[i];
    }
    return withHashSuffix(id, hash);
}

std::string ObjectID::unkeyedDerived(std::string_view id, std::string_view command) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char byte : command) {
        hash = (hash ^ static_cast<uint8_t>(byte)) * 0x100000001b3ull;
    }
    return withHashSuffix(id, hash);
}

}  // namespace korvane
