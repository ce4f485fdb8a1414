// Typed access to the settings table, and the two settings the history store applies itself.

#include "KorvaneKit/storage/DataService.h"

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

std::optional<std::string> DataService::getSettingText(const std::string& key) {
    auto lock = serialize();
    const auto result = dbEngine().execute("SELECT text FROM settings WHERE key = ? LIMIT 1;",
                                           {DatabaseValue::fromString(key)});
    const DatabaseValue* cell = singleCell(result);
    return cell ? cell->text() : std::nullopt;
}

void DataService::saveSettingText(const std::string& key, const std::string& value) {
    auto lock = serialize();
    dbEngine().execute("REPLACE INTO settings (key, text) VALUES (?, ?);",
                       {DatabaseValue::fromString(key), DatabaseValue::fromString(value)});
}

std::optional<double> DataService::getSettingReal(const std::string& key) {
    auto lock = serialize();
    const auto result = dbEngine().execute("SELECT real FROM settings WHERE key = ? LIMIT 1;",
                                           {DatabaseValue::fromString(key)});
    const DatabaseValue* cell = singleCell(result);
    return cell ? cell->real() : std::nullopt;
}

void DataService::saveSettingReal(const std::string& key, double value) {
    auto lock = serialize();
    dbEngine().execute("REPLACE INTO settings (key, real) VALUES (?, ?);",
                       {DatabaseValue::fromString(key), DatabaseValue::fromFloat(value)});
}

std::optional<int64_t> DataService::getSettingNumber(const std::string& key) {
    auto lock = serialize();
    const auto result = dbEngine().execute("SELECT number FROM settings WHERE key = ? LIMIT 1;",
                                           {DatabaseValue::fromString(key)});
    const DatabaseValue* cell = singleCell(result);
    return cell ? cell->number() : std::nullopt;
}

void DataService::saveSettingNumber(const std::string& key, int64_t value) {
    auto lock = serialize();
    dbEngine().execute("REPLACE INTO settings (key, number) VALUES (?, ?);",
                       {DatabaseValue::fromString(key), DatabaseValue::fromInt64(value)});
}

bool DataService::getRedactSecretsEnabled() {
    auto lock = serialize();
    if (!redactSecretsCache_) {
        redactSecretsCache_ = redactionEnabled(getSettingNumber(redactSecretsKey));
    }
    return *redactSecretsCache_;
}

void DataService::saveRedactSecretsEnabled(bool enabled) {
    auto lock = serialize();
    saveSettingNumber(redactSecretsKey, enabled ? 1 : 0);
    redactSecretsCache_ = enabled;
}

std::string DataService::getHistoryExcludeExpression() {
    return getSettingText(historyExcludeExpressionKey).value_or("");
}

void DataService::saveHistoryExcludeExpression(const std::string& expression) {
    saveSettingText(historyExcludeExpressionKey, expression);
}

}  // namespace korvane
