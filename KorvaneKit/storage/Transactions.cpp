#include "KorvaneKit/storage/Transactions.h"

#include <sqlite3.h>

#include <thread>

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/storage/DataService.h"

namespace korvane {

WriteTransaction::WriteTransaction(DataService& service, std::chrono::milliseconds maximumHold,
                                   std::chrono::milliseconds pause,
                                   std::chrono::milliseconds lockWait)
    : service_(service), maximumHold_(maximumHold), pause_(pause), lockWait_(lockWait) {
    begin();
}

WriteTransaction::~WriteTransaction() {
    if (!open_) {
        return;
    }
    try {
        service_.rollbackTransaction();
    } catch (const std::exception&) {
        // SQLite may have ended the transaction itself (a full disk), or the connection is
        // gone; either way nothing of it is left to undo.
    }
}

void WriteTransaction::begin() {
    const auto giveUp = std::chrono::steady_clock::now() + lockWait_;
    while (true) {
        try {
            service_.beginImmediateTransaction();
            break;
        } catch (const DatabaseError& error) {
            const bool busy =
                error.isSqliteError(SQLITE_BUSY) || error.isSqliteError(SQLITE_LOCKED);
            if (!busy || std::chrono::steady_clock::now() >= giveUp) {
                throw;
            }
            Logger::application().notice("still waiting for the write lock: {}",
                                         Public(error.what()));
        }
    }
    open_ = true;
    began_ = std::chrono::steady_clock::now();
}

void WriteTransaction::commit() {
    service_.commitTransaction();
    open_ = false;
}

bool WriteTransaction::splitIfHeldTooLong() {
    if (std::chrono::steady_clock::now() - began_ < maximumHold_) {
        return false;
    }
    commit();
    committedPart_ = true;
    std::this_thread::sleep_for(pause_);
    begin();
    return true;
}

ReadSnapshot::ReadSnapshot(DataService& service) : service_(service) {
    if (!service_.isInTransaction()) {
        service_.beginTransaction();
        open_ = true;
    }
}

ReadSnapshot::~ReadSnapshot() {
    if (!open_) {
        return;
    }
    try {
        service_.commitTransaction();
    } catch (const std::exception&) {
        try {
            service_.rollbackTransaction();
        } catch (const std::exception&) {
            // Nothing was written; the connection ends the transaction when it closes.
        }
    }
}

}  // namespace korvane
