/*
 * Computes a 16-byte keyed BLAKE2b digest with libsodium's generic hash. It rejects keys outside
 * libsodium's key-size range before initialising the library.
 */
#include "KorvaneKit/storage/KeyedHash.h"

#include <sodium.h>

#include <stdexcept>

namespace korvane {

std::array<unsigned char, 16> keyedHash(std::string_view message, std::string_view key) {
    // The 16-byte output is exactly the shortest length crypto_generichash accepts.
    static_assert(crypto_generichash_BYTES_MIN == 16);
    if (key.size() < crypto_generichash_KEYBYTES_MIN ||
        key.size() > crypto_generichash_KEYBYTES_MAX) {
        throw std::invalid_argument("an identifier key of the wrong size");
    }
    // sodium_init returns 1 when the library is already initialised, so only a negative result
    // stops the call.
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium cannot be initialised");
    }
    std::array<unsigned char, 16> digest{};
    crypto_generichash(digest.data(), digest.size(),
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       reinterpret_cast<const unsigned char*>(key.data()), key.size());
    return digest;
}

}  // namespace korvane
