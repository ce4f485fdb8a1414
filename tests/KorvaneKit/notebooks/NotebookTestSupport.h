#pragma once

// Helpers of the notebook store's tests: the owning thread's queue that the store posts to,
// a save timer the test fires by hand, and stores opened on real files.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "KorvaneKit/notebooks/NotebookStore.h"
#include "KorvaneKit/storage/Database.h"
#include "support/NotebookFixture.h"

namespace korvane::testing {

// Stands in for the UI thread's event loop: the store posts here, the test runs the queue.
class OwnerQueue {
  public:
    NotebookStore::Post post() {
        return [this](std::function<void()> job) {
            {
                const std::lock_guard lock(mutex_);
                jobs_.push_back(std::move(job));
            }
            posted_.notify_all();
        };
    }

    // Runs posted jobs until `done` holds; false when it did not within the timeout.
    // The bound only keeps a lost completion from hanging a test: saving thousands of rows
    // takes long under the sanitizers on a loaded machine.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(120)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                if (!posted_.wait_until(lock, deadline, [this] { return !jobs_.empty(); })) {
                    return false;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
        return true;
    }

  private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> jobs_;
};

// A save timer that fires only when the test says so.
class ManualSaveTimer final : public SaveTimer {
  public:
    void schedule(std::chrono::milliseconds delay, std::function<void()> fire) override {
        delay_ = delay;
        fire_ = std::move(fire);
        ++scheduled_;
    }
    void cancel() override { fire_ = nullptr; }

    bool pending() const { return fire_ != nullptr; }
    void fire() {
        if (auto fire = std::exchange(fire_, nullptr)) {
            fire();
        }
    }
    std::optional<std::chrono::milliseconds> delay_;
    int scheduled_ = 0;

  private:
    std::function<void()> fire_;
};

// A loaded store on `path` with a manual timer (reachable through `timer`).
inline std::unique_ptr<NotebookStore> openStore(const std::filesystem::path& path,
                                                OwnerQueue& queue,
                                                ManualSaveTimer** timer = nullptr) {
    auto manual = std::make_unique<ManualSaveTimer>();
    if (timer != nullptr) {
        *timer = manual.get();
    }
    auto store = std::make_unique<NotebookStore>(
        NotebookStore::Options{.path = path, .post = queue.post(), .timer = std::move(manual)});
    bool loaded = false;
    store->load([&loaded] { loaded = true; });
    EXPECT_TRUE(queue.runUntil([&loaded] { return loaded; }));
    return store;
}

// Saves and waits for the completion; its error text, or nothing.
inline std::optional<std::string> saveAndWait(NotebookStore& store, OwnerQueue& queue) {
    bool done = false;
    std::optional<std::string> error;
    store.save([&](const std::optional<NotebookStoreError>& failure) {
        done = true;
        if (failure) {
            error = failure->what();
        }
    });
    EXPECT_TRUE(queue.runUntil([&done] { return done; }));
    return error;
}

// Runs SQL on the store file through a connection of its own.
inline DatabaseResult runSql(const std::filesystem::path& path, const std::string& sql) {
    Database database(path, false);
    database.openDatabase();
    auto result = database.execute(sql);
    database.closeDatabase();
    return result;
}

// Gives `path` the tables of the store's first version, empty, and marks it as that version.
inline void writeFirstVersionStore(const std::filesystem::path& path) {
    for (const char* sql : {
             "CREATE TABLE Metadata (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)",
             "CREATE TABLE Folder (id TEXT PRIMARY KEY NOT NULL, seq INTEGER NOT NULL DEFAULT 0, "
             "name TEXT NOT NULL DEFAULT '')",
             "CREATE TABLE Notebook (id TEXT PRIMARY KEY NOT NULL, seq INTEGER NOT NULL DEFAULT "
             "0, name TEXT NOT NULL DEFAULT '', trashed INTEGER NOT NULL DEFAULT 0, folder TEXT)",
             "CREATE TABLE NotebookRow (id TEXT PRIMARY KEY NOT NULL, seq INTEGER NOT NULL "
             "DEFAULT 0, itemOrder INTEGER NOT NULL DEFAULT 0, text TEXT NOT NULL DEFAULT '', "
             "type INTEGER NOT NULL DEFAULT 0, trashed INTEGER NOT NULL DEFAULT 0, notebook TEXT)",
             "CREATE TABLE Placeholder (id TEXT PRIMARY KEY NOT NULL, seq INTEGER NOT NULL "
             "DEFAULT 0, name TEXT NOT NULL DEFAULT '', value TEXT NOT NULL DEFAULT '', created "
             "REAL NOT NULL DEFAULT 0, trashed INTEGER NOT NULL DEFAULT 0, notebook TEXT)",
             "PRAGMA user_version = 1",
         }) {
        runSql(path, sql);
    }
}

inline std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::string> names(const std::vector<std::shared_ptr<Notebook>>& notebooks) {
    std::vector<std::string> found;
    for (const auto& notebook : notebooks) {
        found.push_back(notebook->name());
    }
    return found;
}

inline std::vector<int64_t> orders(const std::vector<std::shared_ptr<NotebookRow>>& rows) {
    std::vector<int64_t> found;
    for (const auto& row : rows) {
        found.push_back(row->itemOrder());
    }
    return found;
}

}  // namespace korvane::testing
