// Saving records into the history table.

#include <sqlite3.h>

#include "KorvaneKit/platform/ProcessNotification.h"
#include "KorvaneKit/storage/HistoryColumns.h"
#include "KorvaneKit/storage/HistoryWriter.h"
#include "KorvaneKit/storage/SecretRedactor.h"
#include "KorvaneKit/storage/Transactions.h"

namespace korvane {

bool HistoryWriter::saveHistory(const HistoryItem& item) {
    const Database::Hold held = database_.hold();
    bool redact = true;
    try {
        redact = settings_.getRedactSecretsEnabled();
    } catch (const std::exception&) {
        // The setting cannot be read: keep secrets out of the database and try again on
        // the next save.
        redact = true;
    }
    std::string command = item.cmd();
    if (redact && !command.empty()) {
        command = SecretRedactor::redact(command);
    }
    database_.execute(historyUpsertStatement(), historyRowValues(item, std::move(command)));
    // The hold keeps every other statement off the connection until the count is read; the
    // triggers' writes to the full-text index do not count.
    return ::sqlite3_changes(database_.connection().handle()) > 0;
}

std::string HistoryWriter::saveHistoryWaitingForWriteLock(const HistoryItem& item) {
    WriteTransaction transaction(database_);
    saveHistory(item);
    transaction.commit();
    return item.id();
}

void HistoryWriter::postHistoryChanged() {
    database_.env().notifier().post(ProcessNotification::historyChanged());
}

void HistoryWriter::optimizeFullTextIndex() {
    database_.execute("INSERT INTO history_fts(history_fts) VALUES('optimize');");
}

void HistoryWriter::truncateWriteAheadLog() {
    database_.execute("PRAGMA wal_checkpoint(TRUNCATE);");
}

}  // namespace korvane
