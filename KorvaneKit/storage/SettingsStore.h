#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "KorvaneKit/storage/Database.h"
#include "KorvaneKit/storage/HistoryExcludeExpression.h"

namespace korvane {

// Typed access to the settings table, and the two settings the history store applies itself.
// One typed value per key: a save replaces the key's whole row; a missing key, or a value of
// another kind (NULL included), reads as not set. Throws DatabaseError.
class SettingsStore {
  public:
    explicit SettingsStore(Database& database) : database_(database) {}

    std::optional<std::string> getSettingText(const std::string& key);
    void saveSettingText(const std::string& key, const std::string& value);
    std::optional<double> getSettingReal(const std::string& key);
    void saveSettingReal(const std::string& key, double value);
    std::optional<int64_t> getSettingNumber(const std::string& key);
    void saveSettingNumber(const std::string& key, int64_t value);

    // Secret redaction before saving: on unless "redact-secrets" holds 0. Read once and
    // cached; a failed read throws and leaves the cache empty.
    bool getRedactSecretsEnabled();
    void saveRedactSecretsEnabled(bool enabled);

    // "history-exclude-expression": commands it matches are not recorded. Empty when not set.
    std::string getHistoryExcludeExpression();
    void saveHistoryExcludeExpression(const std::string& expression);
    // The stored expression compiled, or nothing when none is stored or it does not compile
    // (logged; the caller then excludes nothing). A failed read throws.
    std::optional<HistoryExcludeExpression> getHistoryExcludeExpressionAsRegularExpression();

    // The key of the identifiers this database derives from commands (ObjectID::derived()):
    // 32 random bytes, made by the first process that needs them and kept under
    // "history.derivedIDKey" (hex), so that every process of this database derives the same
    // identifiers. Read once and cached.
    std::string derivedIDKey();

  private:
    Database& database_;
    std::optional<bool> redactSecretsCache_;        // guarded by holding the database
    std::optional<std::string> derivedIDKeyCache_;  // guarded by holding the database
};

}  // namespace korvane
