#include "KorvaneKit/storage/DatabaseError.h"

#include <sqlite3.h>

#include "KorvaneKit/support/Localized.h"

namespace korvane {

DatabaseError::DatabaseError(Case errorCase, int code, std::string message,
                             const std::string& description)
    : std::runtime_error(description),
      case_(errorCase),
      code_(code),
      message_(std::move(message)) {}

bool DatabaseError::isBusy() const {
    // Extended codes (SQLITE_BUSY_SNAPSHOT and the like) keep the primary code in the low byte.
    return case_ == Case::sqliteError &&
           ((code_ & 0xff) == SQLITE_BUSY || (code_ & 0xff) == SQLITE_LOCKED);
}

bool DatabaseError::isFull() const {
    // The connection gives an I/O error that found no room SQLite's own text of a full disk,
    // keeping the I/O error's code.
    return case_ == Case::sqliteError &&
           ((code_ & 0xff) == SQLITE_FULL || message_ == sqlite3_errstr(SQLITE_FULL));
}

DatabaseError DatabaseError::sqliteError(int code, const std::string& message) {
    return DatabaseError(Case::sqliteError, code, message, message);
}

DatabaseError DatabaseError::unexpected(const std::string& detail) {
    return DatabaseError(Case::unexpected, 0, detail,
                         localized("Unexpected database error.",
                                   "Error message for an unexpected database failure"));
}

DatabaseError DatabaseError::connectionAlreadyOpened() {
    return DatabaseError(
        Case::connectionAlreadyOpened, 0, {},
        localized("The database is already open.",
                  "Error message when opening a database connection that is already open"));
}

DatabaseError DatabaseError::connectionClosed() {
    return DatabaseError(
        Case::connectionClosed, 0, {},
        localized("The database connection is closed.",
                  "Error message when using a database connection that has been closed"));
}

}  // namespace korvane
