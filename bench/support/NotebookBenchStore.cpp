/*
 * Drives a NotebookStore on the calling thread: the store posts its jobs to a NotebookBenchQueue,
 * and open and save block in runUntil until their completion callback sets a local flag.
 * notebookBenchStorePath builds the benchmark store once per process in a temporary folder, fills
 * it inside one performChange, saves it and hands back the file's path. bigNotebook later finds
 * the 1,000-row notebook again by its row count.
 */
#include "bench/support/NotebookBenchStore.h"

#include <atomic>
#include <optional>
#include <string>

#include <unistd.h>

namespace korvane::bench {

NotebookStore::Post NotebookBenchQueue::post() {
    // The lambda captures the queue by pointer, so the queue must outlive the store that posts
    // through it.
    return [this](std::function<void()> job) {
        {
            const std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        // Notifying after the lock is released lets a waiting runUntil take the mutex at once.
        posted_.notify_all();
    };
}

void NotebookBenchQueue::runUntil(const std::function<bool()>& done) {
    // If `done` never holds and nothing more is posted, this waits forever.
    while (!done()) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            posted_.wait(lock, [this] { return !jobs_.empty(); });
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The job runs outside the lock, so it can post more jobs without deadlocking.
        job();
    }
}

std::unique_ptr<NotebookStore> openNotebookBenchStore(const std::filesystem::path& path,
                                                      NotebookBenchQueue& queue) {
    auto store = std::make_unique<NotebookStore>(NotebookStore::Options{
        .path = path, .post = queue.post(), .timer = std::make_unique<NeverFiringSaveTimer>()});
    bool loaded = false;
    // The flag lives on this stack frame, so runUntil must not return before the callback has set
    // it.
    store->load([&loaded] { loaded = true; });
    queue.runUntil([&loaded] { return loaded; });
    return store;
}

void saveNotebookBenchStore(NotebookStore& store, NotebookBenchQueue& queue) {
    bool saved = false;
    // Any save error is ignored here; only completion ends the wait.
    store.save([&saved](const std::optional<NotebookStoreError>&) { saved = true; });
    queue.runUntil([&saved] { return saved; });
}

NotebookBenchFolder::NotebookBenchFolder() {
    // The pid separates processes, and the counter separates folders made within one process.
    static std::atomic<int> made = 0;
    path = std::filesystem::temp_directory_path() /
           ("korvane-notebook-bench-" + std::to_string(::getpid()) + "-" + std::to_string(made++));
    // Clears anything left by an earlier process with the same pid.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
}

NotebookBenchFolder::~NotebookBenchFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

const std::filesystem::path& notebookBenchStorePath() {
    // It is constructed before `path`, so it is destroyed after it, and the store file lasts until
    // process exit.
    static const NotebookBenchFolder folder;
    static const std::filesystem::path path = [] {
        const auto file = folder.path / "data.store";
        NotebookBenchQueue queue;
        auto store = openNotebookBenchStore(file, queue);
        store->performChange([&] {
            std::vector<std::shared_ptr<Folder>> folders;
            for (int f = 0; f < 50; ++f) {
                folders.push_back(std::make_shared<Folder>("Folder " + std::to_string(f)));
                store->insert(folders.back());
            }
            for (int n = 0; n < 1000; ++n) {
                auto notebook = std::make_shared<Notebook>("Notebook " + std::to_string(n));
                store->insert(notebook);
                // Notebook n goes to folder n % 50, which gives each folder 20 notebooks.
                notebook->setFolder(folders[static_cast<size_t>(n % 50)]);
                // Notebook 0 holds 1,000 rows; the other 99,000 rows spread over the rest.
                const int rows = n == 0 ? 1000 : (n <= 99 ? 100 : 99);
                // 1,000 + 99 × 100 + 900 × 99 = 100,000 rows, and each row with r % 3 == 0 is a
                // note.
                for (int r = 0; r < rows; ++r) {
                    auto row = std::make_shared<NotebookRow>(
                        r,
                        "kubectl --context prod-" + std::to_string(r) + " get pods -n ns" +
                            std::to_string(n),
                        r % 3 == 0 ? NotebookRowType::note : NotebookRowType::command);
                    row->setNotebook(notebook);
                    store->insert(row);
                }
            }
        });
        saveNotebookBenchStore(*store, queue);
        return file;
    }();
    return path;
}

std::shared_ptr<Notebook> bigNotebook(NotebookStore& store) {
    for (const auto& notebook : store.fetch<Notebook>()) {
        // Only notebook 0 has exactly 1,000 rows, and the result is null when no notebook matches.
        if (notebook->rows().size() == 1000) {
            return notebook;
        }
    }
    return nullptr;
}

}  // namespace korvane::bench
