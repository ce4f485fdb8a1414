#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "KorvaneKit/platform/cloud/Identifiers.h"
#include "KorvaneKit/platform/cloud/Record.h"

namespace korvane::cloud {

// The secret key of one account: 32 random bytes that seal every record's encrypted values.
// It lives only in memory (wiped when the object goes) and in the account's key file.
class AccountKey {
  public:
    static constexpr size_t size = 32;

    // A fresh key from the system's random source.
    static AccountKey generate();
    // The key written as base64 (standard alphabet); none for any other text.
    static std::optional<AccountKey> fromBase64(std::string_view text);

    AccountKey(const AccountKey& other);
    AccountKey& operator=(const AccountKey& other);
    ~AccountKey();

    std::string base64() const;
    // What the store keeps to tell a matching key from another: BLAKE2b keyed with the key
    // over a fixed text, in base64. It reveals nothing of the key.
    std::string keyCheck() const;

    // The name a store keeps for the record `recordID`: "~" and 32 hex digits of BLAKE2b keyed
    // with the key over its zone and name, so that the store can tell records apart without
    // learning anything of what names them.
    std::string storedRecordName(const RecordID& recordID) const;

    // Seals `values` together (XChaCha20-Poly1305, a random nonce) bound to the record's
    // account, zone, type and name; the result is opaque bytes.
    std::string seal(const RecordValues& values, const std::string& account,
                     const std::string& recordType, const RecordID& recordID) const;
    // The values sealed by seal() with the same account, type and record; none when the bytes
    // were changed, sealed for another record or with another key.
    std::optional<RecordValues> open(std::string_view sealed, const std::string& account,
                                     const std::string& recordType, const RecordID& recordID) const;

  private:
    AccountKey();
    std::array<unsigned char, size> bytes_{};
};

}  // namespace korvane::cloud
