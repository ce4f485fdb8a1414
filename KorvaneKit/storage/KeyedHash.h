#pragma once

#include <array>
#include <string_view>

namespace korvane {

// A 16-byte BLAKE2b hash of every byte of `message` keyed with `key` (16 to 64 bytes): the
// hash that derived identifiers and the fingerprints of deleted entries take with the
// database's own key (SettingsStore::derivedIDKey()), so that nobody without the key can test
// a guess against them. Throws std::invalid_argument for a key of another size and
// std::runtime_error when libsodium cannot be initialised.
std::array<unsigned char, 16> keyedHash(std::string_view message, std::string_view key);

}  // namespace korvane
