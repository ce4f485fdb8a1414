/*
 * Makes random version 4 UUIDs from getrandom() and prints them as upper-case 8-4-4-4-12 text;
 * random() stamps the version and variant bits only after the fill loop has ended.
 */
#include "KorvaneKit/support/Uuid.h"

#include <sys/random.h>

#include <cerrno>

namespace korvane {

Uuid Uuid::random() {
    Uuid uuid;
    size_t filled = 0;
    while (filled < uuid.bytes_.size()) {
        const ssize_t got =
            ::getrandom(uuid.bytes_.data() + filled, uuid.bytes_.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        filled += static_cast<size_t>(got);
    }
    // Version nibble 4 and variant bits 10: a byte 6 of 0xA7 becomes 0x47.
    uuid.bytes_[6] = static_cast<uint8_t>((uuid.bytes_[6] & 0x0F) | 0x40);
    uuid.bytes_[8] = static_cast<uint8_t>((uuid.bytes_[8] & 0x3F) | 0x80);
    return uuid;
}

std::string Uuid::text() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < bytes_.size(); ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give 32 hex digits plus four hyphens, 36 characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out += '-';
        }
        out += digits[bytes_[i] >> 4];
        out += digits[bytes_[i] & 0x0F];
    }
    return out;
}

}  // namespace korvane
