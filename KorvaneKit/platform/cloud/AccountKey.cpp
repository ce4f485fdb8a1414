/*
 * Holds one account's 32-byte key and derives from it what the cloud layer needs to hide records:
 * a check value and hashed record names through keyed BLAKE2b, and sealed record values through
 * XChaCha20-Poly1305 with the record's identity as associated data. Most operations first call
 * initialize(), which starts libsodium once per process and throws CloudError when it cannot.
 * seal() encodes the values, takes a nonce from a per-thread block and lays out nonce, then
 * ciphertext and tag. open() reads that same layout back and verifies the tag against the same
 * associated data before decoding. Key bytes are wiped when an object is destroyed.
 */
#include "KorvaneKit/platform/cloud/AccountKey.h"

#include <sodium.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <stdexcept>

#include "KorvaneKit/platform/cloud/CloudError.h"

namespace korvane::cloud {
namespace {

// The fixed input keyCheck() hashes. Changing it changes every check, so keys already saved would
// no longer match their accounts in loadAccountKey.
constexpr std::string_view keyCheckText = "korvane cloud account key check v1";
// Prefixed to storedRecordName's hash input. Changing it gives every record a different stored
// name.
constexpr std::string_view recordNameContext = "korvane cloud record name v1";

void initialize() {
    // A function-local static runs sodium_init exactly once, even across threads. A failure is
    // remembered, so every later call throws again.
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        throw CloudError(code::internalError, "the encryption library cannot start");
    }
}

// The four parts joined by NUL bytes, which none of them may hold, so that no two different
// records share associated data.
std::string associatedData(const std::string& account, const std::string& recordType,
                           const RecordID& recordID) {
    // Order and separators must be the same for seal() and open(), which both use this function.
    // Example: account "a", zone "z", type "t" and name "n" give "a\0z\0t\0n".
    std::string data = account;
    for (const auto* part : {&recordID.zoneID.zoneName, &recordType, &recordID.recordName}) {
        data.push_back('\0');
        data += *part;
    }
    return data;
}

// Fresh random nonces, drawn from the system in blocks: one system call per record would
// cost as much as its encryption. A process made by fork starts a block of its own, so that
// no nonce is ever used twice.
void randomNonce(unsigned char* nonce) {
    constexpr size_t nonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    struct Block {
        // 256 nonces per fill from the system's random source.
        std::array<unsigned char, nonceSize * 256> bytes{};
        // Starts as fully used, so the first call on each thread fills the block.
        size_t used = nonceSize * 256;
        pid_t owner = 0;
    };
    // Per thread, so threads never share a block and need no lock.
    thread_local Block block;
    const pid_t process = ::getpid();
    // Refills when all 256 nonces are used, or when the block was filled by another process ID: a
    // forked child inherits a copy of its parent's block.
    if (block.used == block.bytes.size() || block.owner != process) {
        randombytes_buf(block.bytes.data(), block.bytes.size());
        block.used = 0;
        block.owner = process;
    }
    std::memcpy(nonce, block.bytes.data() + block.used, nonceSize);
    // Each nonce handed out is zeroed, so the block only holds nonces not yet given out.
    sodium_memzero(block.bytes.data() + block.used, nonceSize);
    block.used += nonceSize;
}

}  // namespace

// Private, so keys come only from generate() and fromBase64(), which overwrite the zeroed bytes.
AccountKey::AccountKey() = default;

AccountKey::AccountKey(const AccountKey& other) : bytes_(other.bytes_) {}

AccountKey& AccountKey::operator=(const AccountKey& other) {
    bytes_ = other.bytes_;
    return *this;
}

AccountKey::~AccountKey() {
    // Unlike a plain memset, sodium_memzero is not removed by the optimizer.
    sodium_memzero(bytes_.data(), bytes_.size());
}

AccountKey AccountKey::generate() {
    initialize();
    AccountKey key;
    randombytes_buf(key.bytes_.data(), key.bytes_.size());
    return key;
}

std::optional<AccountKey> AccountKey::fromBase64(std::string_view text) {
    initialize();
    AccountKey key;
    size_t length = 0;
    const char* end = nullptr;
    // Newlines inside the text are skipped. The text must decode to exactly 32 bytes and be read
    // to its end, so a short or long key, or trailing text, gives none. A 32-byte key is 44
    // characters with one "=".
    if (sodium_base642bin(key.bytes_.data(), key.bytes_.size(), text.data(), text.size(), "\n",
                          &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length != size || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return key;
}

std::string AccountKey::base64() const {
    // The length includes room for a terminating NUL: 45 for 32 bytes, cut to 44 below.
    std::string text(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes_.data(), bytes_.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating NUL
    return text;
}

std::string AccountKey::keyCheck() const {
    initialize();
    std::array<unsigned char, crypto_generichash_BYTES> check{};
    // Keyed with the account key over the fixed text. The 32-byte result becomes 44 base64
    // characters.
    crypto_generichash(check.data(), check.size(),
                       reinterpret_cast<const unsigned char*>(keyCheckText.data()),
                       keyCheckText.size(), bytes_.data(), bytes_.size());
    std::string text(sodium_base64_encoded_len(check.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), check.data(), check.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);
    return text;
}

std::string AccountKey::storedRecordName(const RecordID& recordID) const {
    initialize();
    std::string input(recordNameContext);
    // Only zone and name are hashed, each after a NUL. The same zone and name give the same stored
    // name whatever the record's type or account.
    for (const auto* part : {&recordID.zoneID.zoneName, &recordID.recordName}) {
        input.push_back('\0');
        input += *part;
    }
    std::array<unsigned char, 16> hash{};
    crypto_generichash(hash.data(), hash.size(),
                       reinterpret_cast<const unsigned char*>(input.data()), input.size(),
                       bytes_.data(), bytes_.size());
    // bin2hex writes a NUL after the 32 digits, so 33 bytes are needed; pop_back drops it.
    std::string hex(hash.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), hash.data(), hash.size());
    hex.pop_back();
    return "~" + hex;
}

std::string AccountKey::seal(const RecordValues& values, const std::string& account,
                             const std::string& recordType, const RecordID& recordID) const {
    initialize();
    const std::string plain = encodeValues(values);
    const std::string data = associatedData(account, recordType, recordID);
    // Layout: 24-byte nonce, ciphertext as long as the plain text, 16-byte tag. Example: 10 bytes
    // of encoded values give 50 bytes.
    std::string sealed(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + plain.size() +
                           crypto_aead_xchacha20poly1305_ietf_ABYTES,
                       '\0');
    // The nonce is written straight into the front of the result, where open() reads it back.
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randomNonce(nonce);
    unsigned long long length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, &length,
        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
        reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, nonce,
        bytes_.data());
    // `length` is the plain size plus the tag.
    sealed.resize(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + length);
    return sealed;
}

std::optional<RecordValues> AccountKey::open(std::string_view sealed, const std::string& account,
                                             const std::string& recordType,
                                             const RecordID& recordID) const {
    initialize();
    constexpr size_t overhead =
        crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + crypto_aead_xchacha20poly1305_ietf_ABYTES;
    // Anything shorter than 40 bytes cannot hold a nonce and a tag, so it is refused before any
    // read.
    if (sealed.size() < overhead) {
        return std::nullopt;
    }
    const std::string data = associatedData(account, recordType, recordID);
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data());
    // The plain text is exactly 40 bytes shorter than the sealed bytes.
    std::string plain(sealed.size() - overhead, '\0');
    unsigned long long length = 0;
    // Fails when the tag does not verify: changed bytes, another key, or a different account,
    // zone, type or name.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &length, nullptr,
            nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES,
            sealed.size() - crypto_aead_xchacha20poly1305_ietf_NPUBBYTES,
            reinterpret_cast<const unsigned char*>(data.data()), data.size(), nonce,
            bytes_.data()) != 0) {
        return std::nullopt;
    }
    plain.resize(length);
    return decodeValues(plain);
}

}  // namespace korvane::cloud
