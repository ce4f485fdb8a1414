// Typed access to the settings table, and the two settings the history store applies itself.

#include "KorvaneKit/storage/SettingsStore.h"

namespace korvane {
namespace {

constexpr const char* redactSecretsKey = "redact-secrets";
constexpr const char* historyExcludeExpressionKey = "history-exclude-expression";

// The single cell of a settings read, or nothing unless exactly one row with one column came
// back.
const DatabaseValue* singleCell(const DatabaseResult& result) {
    if (result.rows.size() != 1 || result.rows.front().size() != 1) {
        return nullptr;
    }
    return &result.rows.front().front();
}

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
    const Database::Hold held = database_.hold();
    if (!redactSecretsCache_) {
        redactSecretsCache_ = redactionEnabled(getSettingNumber(redactSecretsKey));
    }
    return *redactSecretsCache_;
}

void SettingsStore::saveRedactSecretsEnabled(bool enabled) {
    const Database::Hold held = database_.hold();
    saveSettingNumber(redactSecretsKey, enabled ? 1 : 0);
    redactSecretsCache_ = enabled;
}

std::string SettingsStore::getHistoryExcludeExpression() {
    return getSettingText(historyExcludeExpressionKey).value_or("");
}

void SettingsStore::saveHistoryExcludeExpression(const std::string& expression) {
    saveSettingText(historyExcludeExpressionKey, expression);
}

}  // namespace korvane
