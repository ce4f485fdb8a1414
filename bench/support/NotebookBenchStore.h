#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "KorvaneKit/notebooks/NotebookStore.h"

// The notebook benchmarks' deterministic store: 1,000 notebooks in 50 folders with 100,000
// rows, one of them a notebook of 1,000 rows.
namespace korvane::bench {

// The owning thread's queue for a store opened outside an event loop: the store posts here
// and the benchmark runs it.
class NotebookBenchQueue {
  public:
    NotebookStore::Post post();
    // Runs posted jobs, waiting for more, until `done` holds.
    void runUntil(const std::function<bool()>& done);

  private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> jobs_;
};

// A save timer that never fires, so that only the benchmark decides when a store saves.
class NeverFiringSaveTimer final : public SaveTimer {
  public:
    void schedule(std::chrono::milliseconds, std::function<void()>) override {}
    void cancel() override {}
};

// Opens and loads the store at `path`, its posts going to `queue`.
std::unique_ptr<NotebookStore> openNotebookBenchStore(const std::filesystem::path& path,
                                                      NotebookBenchQueue& queue);

// Saves `store` and waits for the save to finish.
void saveNotebookBenchStore(NotebookStore& store, NotebookBenchQueue& queue);

// A temporary folder of this process, removed with it.
struct NotebookBenchFolder {
    std::filesystem::path path;
    NotebookBenchFolder();
    ~NotebookBenchFolder();
    NotebookBenchFolder(const NotebookBenchFolder&) = delete;
    NotebookBenchFolder& operator=(const NotebookBenchFolder&) = delete;
};

// The store file holding the benchmark notebooks, written once per process. Benchmarks that
// change it work on a copy.
const std::filesystem::path& notebookBenchStorePath();

// The notebook of 1,000 rows in `store`.
std::shared_ptr<Notebook> bigNotebook(NotebookStore& store);

}  // namespace korvane::bench
