#include "KorvaneKit/platform/cloud/LogCheckpointer.h"

#include <stdexcept>
#include <string>

#include "KorvaneKit/storage/DatabaseLog.h"

namespace korvane::cloud {

LogCheckpointer::LogCheckpointer(const std::filesystem::path& file, int backgroundPages,
                                 int writerPages)
    : backgroundPages_(backgroundPages), writerPages_(writerPages) {
    int result = sqlite3_open_v2(file.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
    if (result == SQLITE_OK) {
        // This connection only copies: it never checkpoints on its own account after a commit.
        sqlite3_wal_autocheckpoint(db_, 0);
        sqlite3_busy_timeout(db_, 10'000);
        // SQLite finds the log at a connection's first read; until then a checkpoint does
        // nothing.
        result = sqlite3_exec(db_, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    }
    if (result != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(result);
        sqlite3_close_v2(db_);
        throw std::runtime_error("cannot open the store for its checkpoints: " + message);
    }
    thread_ = std::thread([this] { run(); });
}

LogCheckpointer::~LogCheckpointer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    if (keepLogFiles_) {
        int persist = 1;
        sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    }
    sqlite3_close_v2(db_);
}

void LogCheckpointer::install(sqlite3* db) {
    sqlite3_wal_hook(db, &LogCheckpointer::onCommit, this);
}

void LogCheckpointer::keepLogFilesOnClose() {
    std::lock_guard lock(mutex_);
    keepLogFiles_ = true;
}

int LogCheckpointer::onCommit(void* self, sqlite3* db, const char* name, int pages) {
    auto& checkpointer = *static_cast<LogCheckpointer*>(self);
    if (pages >= checkpointer.writerPages_) {
        // Passive: gives up at once, with nothing lost, while the copy here is under way.
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    } else if (pages >= checkpointer.backgroundPages_) {
        {
            std::lock_guard lock(checkpointer.mutex_);
            checkpointer.requested_ = true;
        }
        checkpointer.wake_.notify_all();
    }
    return SQLITE_OK;
}

void LogCheckpointer::run() {
    // A copy that fails is left for the next one: nothing to log.
    const QuietSqliteLog quiet;
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return requested_ || stopping_; });
        if (stopping_) {
            return;
        }
        requested_ = false;
        lock.unlock();
        // Passive: copies what no reader still needs, and never holds up the writer. A
        // failure (another process copying, a full disk) leaves the log as it is for the
        // next copy or the writer's own.
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
    }
}

}  // namespace korvane::cloud
