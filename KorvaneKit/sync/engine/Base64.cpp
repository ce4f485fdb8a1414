/*
 * Wraps libsodium's Base64 codec with the original alphabet and padding. Each call initializes
 * libsodium first, so either function may be called before anything else uses the library.
 * Decoding accepts a text only when libsodium consumes it to its last character.
 */
#include "KorvaneKit/sync/engine/Base64.h"

#include <sodium.h>

#include <stdexcept>

namespace korvane {
namespace {

void initializeSodium() {
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium cannot be initialized");
    }
}

}  // namespace

std::string encodeBase64(std::string_view bytes) {
    initializeSodium();
    const size_t size = sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    std::string text(size, '\0');
    sodium_bin2base64(text.data(), text.size(),
                      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // ENCODED_LEN counts the NUL as well, so 3 bytes give a length of 5 and leave 4 characters.
    text.resize(size - 1);  // the terminating NUL
    return text;
}

std::optional<std::string> decodeBase64(std::string_view text) {
    initializeSodium();
    // Four characters decode to at most three bytes, and three spare bytes cover the rounding, so
    // 8 characters give room for 9 bytes.
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                          text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

}  // namespace korvane
