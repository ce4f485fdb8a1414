/*
 * Builds a URL of the form "scheme:?name=value&…", percent-encoding each name and value byte by
 * byte.
 */
#include "KorvaneKit/platform/URLQuery.h"

namespace korvane {
namespace {

bool isKeptAsIs(unsigned char c) {
    // Letters, digits, "-._~" and '/' pass through. Everything else, including '=', '&', '?' and
    // space, is encoded, so item boundaries stay unambiguous.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

void appendPercentEncoded(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const char byte : text) {
        // Taken as unsigned so that bytes of 0x80 and above still yield nibbles 0–15.
        const auto c = static_cast<unsigned char>(byte);
        if (isKeptAsIs(c)) {
            out += byte;
        } else {
            out += '%';
            // The high nibble comes first. For example, space (0x20) becomes "%20" and byte 0xC3
            // becomes "%C3".
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
}

}  // namespace

std::string urlWithQueryItems(std::string_view scheme, const std::vector<URLQueryItem>& items) {
    std::string url(scheme);
    // With no items the result is just "scheme:?".
    url += ":?";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            url += '&';
        }
        appendPercentEncoded(url, items[i].name);
        url += '=';
        appendPercentEncoded(url, items[i].value);
    }
    return url;
}

}  // namespace korvane
