#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/HistoryItem.h"
#include "KorvaneKit/storage/Transactions.h"

namespace korvane {

// One row was not stored; the rows before it and the open transaction are intact.
class RowNotStoredError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The batch lost rows it had saved: SQLite rolled the open transaction back (a full disk, an
// I/O error), a commit failed, or no new transaction could be begun. The import cannot go
// on. what() is the cause; the counts say what is and is not in the database.
class ImportBatchError : public std::runtime_error {
  public:
    ImportBatchError(const std::string& cause, int64_t storedRows, int64_t lostRows)
        : std::runtime_error(cause), storedRows_(storedRows), lostRows_(lostRows) {}

    // Rows committed by this batch before the failure.
    int64_t storedRows() const { return storedRows_; }
    // Rows given to add() since the last commit that are not stored (the failing one included).
    int64_t lostRows() const { return lostRows_; }

  private:
    int64_t storedRows_;
    int64_t lostRows_;
};

// The writes of one import: the rows go into immediate transactions (holding the database's
// write lock) that are committed after every `rowsPerCommit` rows, stored or found already
// present (a listing imported again stores nothing, yet checking each row takes as long),
// each commit followed by the history-changed notification when it stored rows and by a short
// pause without the lock, so that the shell hooks' own writes get in between batches instead
// of waiting for the whole import.
//
// Not thread-safe; the data service must outlive the batch. While a transaction is open the
// batch holds the service (other threads wait); between transactions it leaves it to them.
// Destroying an unfinished batch rolls its open transaction back.
class ImportBatch {
  public:
    static constexpr int64_t rowsPerCommit = 10'000;
    // A writer waiting in SQLite's busy handler tries again at least every 100 ms, so each
    // pause lets it in with an even chance: within a few batches, well inside its busy
    // timeout. Against a batch's second or so of work the pauses cost a few per cent.
    static constexpr std::chrono::milliseconds defaultLockPause{50};

    // Reads the redaction setting once for the saves to come (a failure is ignored: the
    // saves then redact) and begins the first transaction; throws DatabaseError when it
    // cannot be begun.
    explicit ImportBatch(DataService& dataService,
                         std::chrono::milliseconds lockPause = defaultLockPause);

    ImportBatch(const ImportBatch&) = delete;
    ImportBatch& operator=(const ImportBatch&) = delete;

    // Saves one record with DataService::saveImportedHistory() and returns whether it was
    // stored (false: a shell session's record (see `listedNeighbours` there), a row of
    // `formerIDs`, or a row of the record's `listedCommand` already holds it, or imported rows
    // of its command, shell and start second, with the deleted entries of the three, outnumber
    // `sameEntriesBefore`). At every
    // `rowsPerCommit`-th row commits, posts the notification (when rows were stored) and
    // pauses; the next call begins the next transaction.
    // Throws RowNotStoredError when only this row failed (the batch goes on), and
    // ImportBatchError when saved rows were lost or no transaction could be begun again
    // (the batch must not be used any more).
    bool add(const HistoryItem& item, const std::vector<std::string>& formerIDs = {},
             const std::optional<std::string>& listedCommand = std::nullopt,
             std::optional<int64_t> sameEntriesBefore = std::nullopt,
             ListedNeighbours listedNeighbours = {});

    // An entry that the caller found present without a save: counts towards the next mark as
    // a row given to add() does. Throws ImportBatchError as add() does.
    void passOver();

    // Commits the open transaction (also an empty one; none is open right after a
    // `rowsPerCommit` mark), posts the notification, then
    // optimizes the full-text index and truncates the write-ahead log, ignoring their
    // failures. Throws ImportBatchError when the commit fails (the transaction is rolled
    // back: its rows are not stored).
    void finish();

    // Rows stored successfully by add() (committed or not).
    int64_t rows() const { return rows_; }
    // Rows saved since the last commit.
    int64_t pendingRows() const { return rows_ - committedRows_; }

  private:
    void commitAtMark();

    DataService& dataService_;
    std::chrono::milliseconds lockPause_;
    std::optional<WriteTransaction> transaction_;
    int64_t rows_ = 0;
    int64_t committedRows_ = 0;
    // Rows given to add() since the last commit mark, stored or not.
    int64_t rowsSinceMark_ = 0;
};

}  // namespace korvane
