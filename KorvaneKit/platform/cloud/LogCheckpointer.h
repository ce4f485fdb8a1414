#pragma once

#include <sqlite3.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace korvane::cloud {

// Copies the write-ahead log of a SQLite file back into the file on a connection and thread
// of its own, so that a connection that writes batch after batch does not wait for the copy
// and its flushes after its commits. The writer calls requestAfterCommit() from its log hook
// with the log's size: from `backgroundPages` on, the copy is asked for here; from
// `writerPages` on, the writer copies what is left itself, so that a log that the copy here
// never catches up with still ends (SQLite starts the log over only once all of it is copied).
class LogCheckpointer {
  public:
    // Opens its own connection to `file` and reads it once; throws std::runtime_error when it
    // cannot.
    LogCheckpointer(const std::filesystem::path& file, int backgroundPages, int writerPages);
    // Waits for a copy under way and closes the connection.
    ~LogCheckpointer();
    LogCheckpointer(const LogCheckpointer&) = delete;
    LogCheckpointer& operator=(const LogCheckpointer&) = delete;

    // Installs the log hook on the writer's connection `db`, which replaces SQLite's own
    // automatic checkpoints there. The checkpointer must outlive the hook (the connection).
    void install(sqlite3* db);

    // Keeps SQLite from deleting the log and its index by their names when the connection
    // closes (the file they belong to was removed or replaced).
    void keepLogFilesOnClose();

  private:
    static int onCommit(void* self, sqlite3* db, const char* name, int pages);
    void run();

    sqlite3* db_ = nullptr;
    const int backgroundPages_;
    const int writerPages_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool requested_ = false;
    bool stopping_ = false;
    bool keepLogFiles_ = false;
    std::thread thread_;
};

}  // namespace korvane::cloud
