#pragma once

#include <stdexcept>
#include <string>

namespace korvane {

// The one error of the SQLite layer. what() is the description shown to the user.
class DatabaseError : public std::runtime_error {
  public:
    enum class Case { sqliteError, unexpected, connectionAlreadyOpened, connectionClosed };

    // SQLite failed with `code`; the description is SQLite's message itself.
    static DatabaseError sqliteError(int code, const std::string& message);
    // Something the layer did not expect; `detail` is for logs, never shown.
    static DatabaseError unexpected(const std::string& detail);
    static DatabaseError connectionAlreadyOpened();
    static DatabaseError connectionClosed();

    Case errorCase() const { return case_; }
    // SQLite's result code for sqliteError, else 0.
    int code() const { return code_; }
    // The message of sqliteError or the detail of unexpected.
    const std::string& message() const { return message_; }

    bool isSqliteError(int code) const { return case_ == Case::sqliteError && code_ == code; }
    // Whether another connection held a lock that this statement needed (SQLite's busy or
    // locked): the statement did nothing, and running it again later may succeed.
    bool isBusy() const;
    // Whether a write found no room: a full disk, a used-up quota or a file-size limit (ulimit
    // -f), which the connection names alike ("database or disk is full").
    bool isFull() const;

  private:
    DatabaseError(Case errorCase, int code, std::string message, const std::string& description);

    Case case_;
    int code_;
    std::string message_;
};

}  // namespace korvane
