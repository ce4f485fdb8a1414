/*
 * Retries one history save until it succeeds, fails with an error other than SQLite's busy or
 * locked codes, or the wait runs out.
 */
#include "kovo/PatientSave.h"

#include <sqlite3.h>

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/storage/DatabaseError.h"

namespace kovo {

void saveHistoryWaitingForWriteLock(korvane::DataService& service, const korvane::HistoryItem& item,
                                    std::chrono::milliseconds lockWait) {
    // The deadline is fixed once, before the first try, so the time each failed attempt spends
    // waiting counts against lockWait; a zero wait still makes one attempt.
    const auto giveUp = std::chrono::steady_clock::now() + lockWait;
    while (true) {
        try {
            service.saveHistory(item);  // one statement: a busy failure wrote nothing
            return;
        } catch (const korvane::DatabaseError& error) {
            const bool busy =
                error.isSqliteError(SQLITE_BUSY) || error.isSqliteError(SQLITE_LOCKED);
            // A busy error once the deadline has passed is rethrown as it came.
            if (!busy || std::chrono::steady_clock::now() >= giveUp) {
                throw;
            }
            korvane::Logger::application().notice("still waiting for the write lock: {}",
                                                  korvane::Public(error.what()));
        }
    }
}

}  // namespace kovo
