#include "KorvaneKit/storage/QueryInterrupter.h"

#include <sqlite3.h>

namespace korvane {

void QueryInterrupter::attach(sqlite3* db) {
    std::lock_guard guard(lock_);
    db_ = db;
}

bool QueryInterrupter::begin(const std::optional<Uuid>& token) {
    std::lock_guard guard(lock_);
    runningToken_ = token;
    interruptRequested_ = token.has_value() && earlyRequest_ == token;
    earlyRequest_.reset();
    return interruptRequested_;
}

bool QueryInterrupter::end() {
    std::lock_guard guard(lock_);
    runningToken_.reset();
    const bool requested = interruptRequested_;
    interruptRequested_ = false;
    return requested;
}

void QueryInterrupter::interrupt(const Uuid& token) {
    std::lock_guard guard(lock_);
    if (runningToken_ != token) {
        earlyRequest_ = token;
        return;
    }
    interruptRequested_ = true;
    if (db_ != nullptr) {
        sqlite3_interrupt(db_);
    }
}

}  // namespace korvane
