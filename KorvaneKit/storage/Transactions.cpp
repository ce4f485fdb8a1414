#include "KorvaneKit/storage/Transactions.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "KorvaneKit/storage/WriterTurnstile.h"

namespace korvane {
namespace {

constexpr const char* beginImmediate = "BEGIN IMMEDIATE TRANSACTION;";
constexpr const char* commitStatement = "COMMIT TRANSACTION;";
constexpr const char* rollbackStatement = "ROLLBACK TRANSACTION;";

}  // namespace

WriteTransaction::WriteTransaction(Database& database, Options options)
    : database_(database), held_(database.hold()), options_(options) {
    begin();
}

WriteTransaction::~WriteTransaction() {
    if (!open_) {
        return;
    }
    try {
        if (database_.connection().isInTransaction()) {
            database_.connection().execute(rollbackStatement);
        }
    } catch (const std::exception&) {
        // The connection is gone, or the rollback failed; either way the first error is the
        // one the caller needs, and SQLite undoes an unfinished transaction on close.
    }
}

void WriteTransaction::begin() {
    database_.connection().executeWaitingForWriteLock(beginImmediate);
    open_ = true;
    began_ = database_.env().monotonicNow();
}

void WriteTransaction::commit() {
    database_.connection().execute(commitStatement);
    open_ = false;
}

bool WriteTransaction::isOpen() const {
    return open_ && database_.isOpen() && database_.connection().isInTransaction();
}

bool WriteTransaction::splitIfHeldTooLong() {
    if (database_.env().monotonicNow() - began_ < options_.maximumHold) {
        return false;
    }
    commitAndContinue(options_.pause);
    return true;
}

void WriteTransaction::commitAndContinue(std::chrono::milliseconds pause) {
    commit();
    committedPart_ = true;
    held_.unlock();
    leaveWriteLockToWaitingWriters(database_, pause);
    held_.lock();
    begin();
}

namespace {

void pauseForWaitingWriters(Database& database, std::chrono::milliseconds pause, int mostPauses) {
    // None when it cannot be read: the next write meets the same problem and reports it.
    const auto readVersion = [&]() -> std::optional<int64_t> {
        try {
            return database.dataVersion();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    auto version = readVersion();
    database.env().sleep(pause);
    for (int pauses = 1; pauses < mostPauses && version; ++pauses) {
        const auto now = readVersion();
        if (!now || now == version) {
            return;
        }
        version = now;
        // Long enough for every writer still waiting to ask once.
        database.env().sleep(std::max(pause, busyHandlerLongestDelay));
    }
}

// Whether this thread may wait for other writers now: only while its own connection holds
// no transaction, which a writer of this process that waits for the lock could be waiting for.
bool mayWaitForOtherWriters(Database& database) {
    const Database::Hold held = database.hold();
    return !database.inMemory() && database.isOpen() && !database.connection().isInTransaction();
}

}  // namespace

void leaveWriteLockToWaitingWriters(Database& database, std::chrono::milliseconds pause,
                                    int mostPauses) {
    pauseForWaitingWriters(database, pause, mostPauses);
    // The pauses let in most waiting writers; one that keeps missing them has said that it
    // waits, and gets its turn before the next transaction.
    if (mayWaitForOtherWriters(database)) {
        const BusyPolicy& policy = database.busyPolicy();
        letWaitingWritersIn(database.path(), database.env(), policy.writeLockWait,
                            policy.stopWaiting, [&database]() -> std::optional<int64_t> {
                                try {
                                    return database.dataVersion();
                                } catch (const std::exception&) {
                                    return std::nullopt;
                                }
                            });
    }
}

ReadSnapshot::ReadSnapshot(Database& database) : database_(database), held_(database.hold()) {
    if (!database_.connection().isInTransaction()) {
        database_.connection().execute("BEGIN TRANSACTION;");
        open_ = true;
    }
}

ReadSnapshot::~ReadSnapshot() {
    if (!open_) {
        return;
    }
    try {
        database_.connection().execute(commitStatement);
    } catch (const std::exception&) {
        try {
            database_.connection().execute(rollbackStatement);
        } catch (const std::exception&) {
            // Nothing was written; the connection ends the transaction when it closes.
        }
    }
}

}  // namespace korvane
