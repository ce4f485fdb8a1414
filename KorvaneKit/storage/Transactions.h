#pragma once

#include <chrono>

#include "KorvaneKit/storage/Database.h"

namespace korvane {

// The one way to write several statements as one: an immediate transaction ("BEGIN IMMEDIATE
// TRANSACTION;") that holds the database for its whole life, so that no other thread's
// statement runs inside it (and is rolled back with it, or commits half of it). The write
// lock is taken at the start, waiting as the connection's BusyPolicy says (writeLockWait),
// so a write that reads before it writes waits for another process's write instead of
// failing halfway with "database is locked".
//
// Rolls the transaction back when the object goes away uncommitted (an exception left the
// write); a failure of that rollback is discarded, so the error the caller sees is the one
// that ended the write. The database must outlive the object.
class WriteTransaction {
  public:
    struct Options {
        // How long one transaction of a long write may hold the write lock before
        // splitIfHeldTooLong() commits it. Far below the 5-second busy timeout of the shell
        // hooks' writes, so that they never give up on a write lock held by one of ours.
        std::chrono::milliseconds maximumHold{1000};
        // How long splitIfHeldTooLong() leaves the write lock free. A writer waiting in
        // SQLite's busy handler tries again at least every 100 ms, so a longer pause lets it in.
        std::chrono::milliseconds pause{150};
    };

    // Begins the transaction; throws the error of BEGIN (nothing to roll back then).
    explicit WriteTransaction(Database& database) : WriteTransaction(database, Options{}) {}
    WriteTransaction(Database& database, Options options);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    // Commits. A failed commit throws; the transaction is then rolled back on destruction.
    void commit();

    // Whether the transaction is still open: SQLite ends it by itself after some failures of
    // a statement inside it (a full disk, an I/O error), taking its writes with it.
    bool isOpen() const;

    // For a write of many steps, between two steps: once the open transaction has held the
    // write lock for the maximum hold, commits it, leaves the lock free for the pause (other
    // threads of this process may use the database meanwhile) and begins the next
    // transaction. Returns whether it did. Throws the error of the commit (the open
    // transaction is then rolled back on destruction) or of the new BEGIN.
    bool splitIfHeldTooLong();

    // Commits the open transaction, leaves the database to others for `pause` (longer while
    // other writers are waiting: leaveWriteLockToWaitingWriters), and begins the next one.
    // Throws the error of the commit or of the new BEGIN.
    void commitAndContinue(std::chrono::milliseconds pause);

    // Whether a part of the write was committed: after a later failure, that part stays.
    bool hasCommittedPart() const { return committedPart_; }

  private:
    void begin();

    Database& database_;
    Database::Hold held_;
    Options options_;
    Env::MonotonicTime began_;
    bool open_ = false;
    bool committedPart_ = false;
};

// Leaves the write lock to other connections between two parts of a long write (no
// transaction is open): for `pause`; then, as long as another connection committed during the
// last pause, for another pause that every waiting writer asks in (busyHandlerLongestDelay),
// at most `mostPauses` pauses in all. A short pause lets about one waiting writer in; with
// several waiting (a command recorded in each shell during the last part) most of them would
// otherwise wait a whole part for each next gap. Then, as long as writers wait in the
// database's writer turnstile (WriterTurnstile.h), waits for them to have had the lock, up to
// the policy's writeLockWait and unless its stopWaiting is requested, and only while they
// take it (no commit of theirs for unusedTurnLimit: a waiting writer that is stopped does not
// hold every part back for the whole wait): a writer that missed every pause still gets in
// before the next part. Never throws: when the database cannot tell
// whether another connection wrote, the first pause is the whole of the pausing.
void leaveWriteLockToWaitingWriters(Database& database, std::chrono::milliseconds pause,
                                    int mostPauses = 10);

// A consistent view of the database for several reads: a deferred transaction ("BEGIN
// TRANSACTION;"), which takes no write lock and never blocks a writer. Holds the database
// for its life. Inside a transaction that this thread already holds it does nothing (that
// transaction is the view). Ends the transaction on destruction; reads change nothing, so a
// failure of that end is discarded.
class ReadSnapshot {
  public:
    explicit ReadSnapshot(Database& database);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

  private:
    Database& database_;
    Database::Hold held_;
    bool open_ = false;
};

}  // namespace korvane
