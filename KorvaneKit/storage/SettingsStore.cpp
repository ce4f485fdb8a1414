// Typed access to the settings table, and the two settings the history store applies itself.

#include "KorvaneKit/storage/SettingsStore.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace korvane {
namespace {

// Read as a number through getRedactSecretsEnabled, so a missing row and any nonzero value both
// mean enabled.
constexpr const char* redactSecretsKey = "redact-secrets";
constexpr const char* historyExcludeExpressionKey = "history-exclude-expression";
constexpr const char* derivedIDKeyKey = "history.derivedIDKey";
// The key is 32 raw bytes, kept in the settings table as 64 hex characters.
constexpr size_t derivedIDKeySize = 32;

// The single cell of a settings read, or nothing unless exactly one row with one column came
// back.
const DatabaseValue* singleCell(const DatabaseResult& result) {
    // A key that was never saved yields zero rows, so every getter below returns nullopt for it.
    if (result.rows.size() != 1 || result.rows.front().size() != 1) {
        return nullptr;
    }
    return &result.rows.front().front();
}

// Absent counts as enabled, so redaction is on until explicitly turned off: nullopt gives true, 0
// gives false, 5 gives true.
bool redactionEnabled(const std::optional<int64_t>& stored) {
    return !stored || *stored != 0;
}

}  // namespace

std::optional<std::string> SettingsStore::getSettingText(const std::string& key) {
    const auto result = database_.execute("SELECT text FROM settings WHERE key = ? LIMIT 1;",
                                          {DatabaseValue::fromString(key)});
    const DatabaseValue* cell = singleCell(result);
    return cell ? cell->text() : std::nullopt;
}

// REPLACE deletes the old row and inserts a new one holding only key and text, so a real or number
// stored earlier under the same key becomes NULL. The other two savers behave the same way.
void SettingsStore::saveSettingText(const std::string& key, const std::string& value) {
    database_.execute("REPLACE INTO settings (key, text) VALUES (?, ?);",
                      {DatabaseValue::fromString(key), DatabaseValue::fromString(value)});
}

std::optional<double> SettingsStore::getSettingReal(const std::string& key) {
    const auto result = database_.execute("SELECT real FROM settings WHERE key = ? LIMIT 1;",
                                          {DatabaseValue::fromString(key)});
    const DatabaseValue* cell = singleCell(result);
    return cell ? cell->real() : std::nullopt;
}

void SettingsStore::saveSettingReal(const std::string& key, double value) {
    database_.execute("REPLACE INTO settings (key, real) VALUES (?, ?);",
                      {DatabaseValue::fromString(key), DatabaseValue::fromFloat(value)});
}

std::optional<int64_t> SettingsStore::getSettingNumber(const std::string& key) {
    const auto result = database_.execute("SELECT number FROM settings WHERE key = ? LIMIT 1;",
                                          {DatabaseValue::fromString(key)});
    const DatabaseValue* cell = singleCell(result);
    return cell ? cell->number() : std::nullopt;
}

void SettingsStore::saveSettingNumber(const std::string& key, int64_t value) {
    database_.execute("REPLACE INTO settings (key, number) VALUES (?, ?);",
                      {DatabaseValue::fromString(key), DatabaseValue::fromInt64(value)});
}

bool SettingsStore::getRedactSecretsEnabled() {
    // The hold covers both the check and the filling of the cache, so concurrent callers read the
    // database at most once.
    const Database::Hold held = database_.hold();
    if (!redactSecretsCache_) {
        redactSecretsCache_ = redactionEnabled(getSettingNumber(redactSecretsKey));
    }
    return *redactSecretsCache_;
}

void SettingsStore::saveRedactSecretsEnabled(bool enabled) {
    const Database::Hold held = database_.hold();
    // The cache is updated only after the save returns, so it follows what was written.
    saveSettingNumber(redactSecretsKey, enabled ? 1 : 0);
    redactSecretsCache_ = enabled;
}

std::string SettingsStore::getHistoryExcludeExpression() {
    // An unset expression reads as the empty string.
    return getSettingText(historyExcludeExpressionKey).value_or("");
}

void SettingsStore::saveHistoryExcludeExpression(const std::string& expression) {
    saveSettingText(historyExcludeExpressionKey, expression);
}

// Returns the 32 raw key bytes, not their hex form; the key is created on first use and shared by
// every later call and process.
std::string SettingsStore::derivedIDKey() {
    if (derivedIDKeyCache_) {
        return *derivedIDKeyCache_;
    }
    auto stored = getSettingText(derivedIDKeyKey);
    if (!stored) {
        // randombytes_buf requires libsodium to be initialised; sodium_init returns a negative
        // value only on failure.
        if (sodium_init() < 0) {
            throw std::runtime_error("libsodium cannot be initialised");
        }
        std::array<unsigned char, derivedIDKeySize> fresh{};
        randombytes_buf(fresh.data(), fresh.size());
        // The extra byte holds the NUL that sodium_bin2hex writes; pop_back removes it, leaving 64
        // hex characters.
        std::string hex(fresh.size() * 2 + 1, '\0');
        sodium_bin2hex(hex.data(), hex.size(), fresh.data(), fresh.size());
        hex.pop_back();
        sodium_memzero(fresh.data(), fresh.size());
        // Two processes may make one at once: the first to write it wins, and both read that.
        database_.execute(
            "INSERT OR IGNORE INTO settings (key, text) VALUES (?, ?);",
            {DatabaseValue::fromString(derivedIDKeyKey), DatabaseValue::fromString(hex)});
        // Reading back instead of using `hex` gives whichever key was actually kept.
        stored = getSettingText(derivedIDKeyKey);
    }
    std::string key(derivedIDKeySize, '\0');
    size_t length = 0;
    // Decoding must yield exactly 32 bytes: 64 hex characters give 32, while a shorter string
    // gives fewer and a longer one makes sodium_hex2bin fail.
    if (!stored ||
        sodium_hex2bin(reinterpret_cast<unsigned char*>(key.data()), key.size(), stored->data(),
                       stored->size(), nullptr, &length, nullptr) != 0 ||
        length != derivedIDKeySize) {
        throw DatabaseError::unexpected("the stored identifier key is not a key");
    }
    // Made inside a transaction, the key may still be rolled back with it: kept only once
    // it is committed.
    if (!database_.connection().isInTransaction()) {
        // Inside a transaction the key is returned uncached, so a later call reads it again.
        derivedIDKeyCache_ = key;
    }
    return key;
}

}  // namespace korvane
