// The write side of the history table.

#include "KorvaneKit/platform/ProcessNotification.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/SecretRedactor.h"

namespace korvane {
namespace {

constexpr const char* upsertHistory =
    "INSERT INTO history (\n    id,\n    histId,\n    cmd,\n    timestamp,\n    pwd,\n    "
    "sessionId,\n    user,\n    host,\n    exitCode,\n    toPwd,\n    elapsed,\n    shell,\n    "
    "uploadedTimestamp,\n    ckRecordId,\n    deleted\n) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?)\nON CONFLICT(id) DO UPDATE SET\n    histId = excluded.histId,\n    cmd = "
    "excluded.cmd,\n    timestamp = excluded.timestamp,\n    pwd = excluded.pwd,\n    sessionId = "
    "excluded.sessionId,\n    user = excluded.user,\n    host = excluded.host,\n    exitCode = "
    "excluded.exitCode,\n    toPwd = excluded.toPwd,\n    elapsed = excluded.elapsed,\n    shell "
    "= excluded.shell,\n    uploadedTimestamp = excluded.uploadedTimestamp,\n    ckRecordId = "
    "excluded.ckRecordId,\n    deleted = excluded.deleted\nWHERE history.deleted IS NOT 1 AND "
    "(\n    history.histId IS NOT excluded.histId OR\n    history.cmd IS NOT excluded.cmd OR\n    "
    "history.timestamp IS NOT excluded.timestamp OR\n    history.pwd IS NOT excluded.pwd OR\n    "
    "history.sessionId IS NOT excluded.sessionId OR\n    history.user IS NOT excluded.user OR\n "
    "   history.host IS NOT excluded.host OR\n    history.exitCode IS NOT excluded.exitCode OR\n "
    "   history.toPwd IS NOT excluded.toPwd OR\n    history.elapsed IS NOT excluded.elapsed OR\n "
    "   history.shell IS NOT excluded.shell\n)";

}  // namespace

std::string DataService::saveHistory(const HistoryItem& item) {
    auto lock = serialize();
    bool redact = true;
    if (redactSecretsCache_) {
        redact = *redactSecretsCache_;
    } else {
        try {
            redact = getRedactSecretsEnabled();
        } catch (const std::exception&) {
            // The setting cannot be read: keep secrets out of the database and try again on
            // the next save.
            redact = true;
        }
    }
    std::string command = item.cmd();
    if (redact && !command.empty()) {
        command = SecretRedactor::redact(command);
    }
    dbEngine().execute(upsertHistory,
                       {
                           DatabaseValue::fromString(item.id()),
                           DatabaseValue::fromInt64(item.histId()),
                           DatabaseValue::fromString(std::move(command)),
                           DatabaseValue::fromDateAsUnixTime(item.timestamp()),
                           DatabaseValue::fromString(item.pwd()),
                           DatabaseValue::fromString(item.sessionId()),
                           DatabaseValue::fromString(item.user()),
                           DatabaseValue::fromString(item.host()),
                           DatabaseValue::fromInt64(item.exitCode()),
                           DatabaseValue::fromString(item.toPwd()),
                           DatabaseValue::fromInt64(item.elapsed()),
                           DatabaseValue::fromString(item.shell()),
                           DatabaseValue::fromDateAsUnixTime(item.uploadedTimestamp()),
                           DatabaseValue::fromString(item.ckRecordId()),
                           DatabaseValue::fromBool(item.deleted()),
                       });
    return item.id();
}

void DataService::postHistoryChanged() {
    ProcessNotification::post(ProcessNotification::historyChanged());
}

}  // namespace korvane
