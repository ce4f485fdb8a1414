#pragma once

#include <chrono>

namespace korvane {

class DataService;

// One write of the shared database as an immediate transaction ("BEGIN IMMEDIATE
// TRANSACTION;"): the write lock is taken at the start, so a write that reads before it writes
// waits in SQLite's busy handler for another process's write instead of failing halfway with
// "database is locked".
//
// Rolls the transaction back when the object goes away uncommitted (an exception left the
// write); a failure of that rollback is discarded, so the error the caller sees is the one
// that ended the write. Not thread-safe; the service must outlive the object.
class WriteTransaction {
  public:
    // How long one transaction of a long write may hold the write lock before
    // splitIfHeldTooLong() commits it. Far below the 5-second busy timeout of the shell
    // hooks' writes, so that they never give up on a write lock held by one of our writes.
    static constexpr std::chrono::milliseconds defaultMaximumHold{1000};
    // How long splitIfHeldTooLong() leaves the write lock free. A writer waiting in SQLite's
    // busy handler tries again at least every 100 ms, so a longer pause lets it in.
    static constexpr std::chrono::milliseconds defaultPause{150};

    // How long a BEGIN goes on waiting for a write lock that another process holds. The
    // statement runner alone gives up after about 26 s, while a large `kovo import` holds
    // the lock for longer (with short gaps between its batches that a waiting writer may
    // miss); a deletion the user asked for should wait for it rather than fail.
    static constexpr std::chrono::seconds defaultLockWait{120};

    // Begins the transaction, waiting up to `lockWait` while another process holds the write
    // lock; throws the error of the last BEGIN (nothing to roll back then).
    explicit WriteTransaction(DataService& service,
                              std::chrono::milliseconds maximumHold = defaultMaximumHold,
                              std::chrono::milliseconds pause = defaultPause,
                              std::chrono::milliseconds lockWait = defaultLockWait);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    // Commits. A failed commit throws; the transaction is then rolled back on destruction.
    void commit();

    // For a write of many steps, between two steps: once the open transaction has held the
    // write lock for the maximum hold, commits it, leaves the lock free for the pause and
    // begins the next transaction (waiting for the lock as the constructor does). Returns
    // whether it did. Throws the error of the commit (the open transaction is then rolled
    // back on destruction) or of the new BEGIN.
    bool splitIfHeldTooLong();

    // Whether splitIfHeldTooLong() has committed part of the write: after a later failure,
    // that part stays in the database.
    bool hasCommittedPart() const { return committedPart_; }

  private:
    void begin();

    DataService& service_;
    std::chrono::milliseconds maximumHold_;
    std::chrono::milliseconds pause_;
    std::chrono::milliseconds lockWait_;
    std::chrono::steady_clock::time_point began_;
    bool open_ = false;
    bool committedPart_ = false;
};

// A consistent view of the database for several reads: a deferred transaction ("BEGIN
// TRANSACTION;"), which takes no write lock and never blocks a writer. Inside a transaction
// that the service already holds it does nothing (that transaction is the view). Ends the
// transaction on destruction; reads change nothing, so a failure of that end is discarded.
class ReadSnapshot {
  public:
    explicit ReadSnapshot(DataService& service);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

  private:
    DataService& service_;
    bool open_ = false;
};

}  // namespace korvane
