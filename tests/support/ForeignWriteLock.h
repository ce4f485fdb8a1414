#pragma once

#include <sys/types.h>

#include <filesystem>

namespace korvane::testing {

// The sqlite3 shell, in a process of its own, holding the write lock of a database file in an
// immediate transaction until the object is destroyed (it then reads the end of its input and
// rolls back). The shell says when it holds the lock; it waits for the lock as long as needed
// and ends, saying nothing, when it cannot take it. The constructor returns once the lock is
// held and throws std::runtime_error when the shell could not take it. An exclusive
// transaction (BEGIN EXCLUSIVE, as a user would type it) holds the same write lock on a
// write-ahead-logged file.
class ForeignWriteLock {
  public:
    enum class Transaction { immediate, exclusive };

    explicit ForeignWriteLock(const std::filesystem::path& database,
                              Transaction transaction = Transaction::immediate);
    ~ForeignWriteLock();
    ForeignWriteLock(const ForeignWriteLock&) = delete;
    ForeignWriteLock& operator=(const ForeignWriteLock&) = delete;

  private:
    pid_t pid_ = -1;
    int input_ = -1;
};

}  // namespace korvane::testing
