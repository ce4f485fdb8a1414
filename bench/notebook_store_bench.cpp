// The notebook store on a deterministic store of 1,000 notebooks in 50 folders with 100,000
// rows, one of them a notebook of 1,000 rows: loading it (off the owning thread), one
// keystroke with its change delivery, and moving the first of 1,000 rows to the bottom with
// its save. Also the first start's copy of 200 legacy notebooks of 50 rows each into an empty
// store (target: under 1 s).
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>

#include <unistd.h>

#include "KorvaneKit/notebooks/NotebookStore.h"
#include "KorvaneKit/storage/DataService.h"

using namespace korvane;

namespace {

// The owning thread's queue: the store posts here and the benchmark runs it.
class Queue {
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
    void runUntil(const std::function<bool()>& done) {
        while (!done()) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                posted_.wait(lock, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

  private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> jobs_;
};

class NoTimer final : public SaveTimer {
  public:
    void schedule(std::chrono::milliseconds, std::function<void()>) override {}
    void cancel() override {}
};

std::unique_ptr<NotebookStore> open(const std::filesystem::path& path, Queue& queue) {
    auto store = std::make_unique<NotebookStore>(NotebookStore::Options{
        .path = path, .post = queue.post(), .timer = std::make_unique<NoTimer>()});
    bool loaded = false;
    store->load([&loaded] { loaded = true; });
    queue.runUntil([&loaded] { return loaded; });
    return store;
}

void save(NotebookStore& store, Queue& queue) {
    bool saved = false;
    store.save([&saved](const std::optional<NotebookStoreError>&) { saved = true; });
    queue.runUntil([&saved] { return saved; });
}

// A temporary folder, removed with the process's static objects.
struct FixtureFolder {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("korvane-notebook-bench-" + std::to_string(::getpid()));
    FixtureFolder() {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~FixtureFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// Generated once per process.
const std::filesystem::path& fixturePath() {
    static const FixtureFolder folder;
    static const std::filesystem::path path = [] {
        const auto file = folder.path / "data.store";
        Queue queue;
        auto store = open(file, queue);
        store->performChange([&] {
            std::vector<std::shared_ptr<Folder>> folders;
            for (int f = 0; f < 50; ++f) {
                folders.push_back(std::make_shared<Folder>("Folder " + std::to_string(f)));
                store->insert(folders.back());
            }
            for (int n = 0; n < 1000; ++n) {
                auto notebook = std::make_shared<Notebook>("Notebook " + std::to_string(n));
                store->insert(notebook);
                notebook->setFolder(folders[static_cast<size_t>(n % 50)]);
                // Notebook 0 holds 1,000 rows; the other 99,000 rows spread over the rest.
                const int rows = n == 0 ? 1000 : (n <= 99 ? 100 : 99);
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
        save(*store, queue);
        return file;
    }();
    return path;
}

std::shared_ptr<Notebook> bigNotebook(NotebookStore& store) {
    for (const auto& notebook : store.fetch<Notebook>()) {
        if (notebook->rows().size() == 1000) {
            return notebook;
        }
    }
    return nullptr;
}

void BM_LoadStore(benchmark::State& state) {
    const auto& path = fixturePath();
    for (auto _ : state) {
        Queue queue;
        auto store = open(path, queue);
        benchmark::DoNotOptimize(store->fetch<Notebook>().size());
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}

void BM_KeystrokeAndChangeDelivery(benchmark::State& state) {
    Queue queue;
    auto store = open(fixturePath(), queue);
    store->setUndoManager(std::make_shared<UndoManager>());
    const auto row = bigNotebook(*store)->rows().front();
    size_t delivered = 0;
    const auto observation = store->observeChanges([&](const ChangeSet&) { ++delivered; });
    store->beginTyping(*row, "text");
    std::string text = row->text();
    for (auto _ : state) {
        text += 'x';
        row->setText(text);
    }
    store->endTyping();
    benchmark::DoNotOptimize(delivered);
}

// Renumbers the rows with the first one moved to the end, as the editor does.
void moveFirstToBottom(NotebookStore& store, const std::shared_ptr<Notebook>& notebook) {
    auto rows = notebook->visibleRows();
    std::rotate(rows.begin(), rows.begin() + 1, rows.end());
    store.performChange([&] {
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i]->setItemOrder(static_cast<int64_t>(i));
        }
    });
}

void BM_MoveFirstOf1000RowsToBottom(benchmark::State& state) {
    Queue queue;
    auto store = open(fixturePath(), queue);
    store->setUndoManager(std::make_shared<UndoManager>());
    const auto notebook = bigNotebook(*store);
    for (auto _ : state) {
        moveFirstToBottom(*store, notebook);
    }
    save(*store, queue);
}

void BM_SaveOfTheMove(benchmark::State& state) {
    Queue queue;
    auto store = open(fixturePath(), queue);
    const auto notebook = bigNotebook(*store);
    for (auto _ : state) {
        state.PauseTiming();
        moveFirstToBottom(*store, notebook);
        state.ResumeTiming();
        save(*store, queue);
    }
}

// A shared database whose legacy tables hold 200 notebooks in 10 folders, 50 rows each.
DataService& legacyNotebooks() {
    static const FixtureFolder folder;
    static const std::unique_ptr<DataService> service = [] {
        auto database = std::make_unique<Database>(folder.path / "db.sqlite", false);
        database->openDatabase();
        auto made = std::make_unique<DataService>(std::move(database), true);
        made->execute("BEGIN");
        for (int n = 0; n < 200; ++n) {
            const std::string id = "notebook-" + std::to_string(n);
            made->execute(
                "INSERT INTO notebook (id, name, updated, deleted, folder) VALUES (?, ?, ?, 0, ?)",
                {DatabaseValue::fromString(id), DatabaseValue::fromString("Notebook " + id),
                 DatabaseValue::fromInt64(1'700'000'000 + n),
                 DatabaseValue::fromString("Folder " + std::to_string(n % 10))});
            for (int r = 0; r < 50; ++r) {
                made->execute(
                    "INSERT INTO notebookRow (id, itemOrder, text, type, notebookId, deleted) "
                    "VALUES (?, ?, ?, ?, ?, 0)",
                    {DatabaseValue::fromString(id + "-" + std::to_string(r)),
                     DatabaseValue::fromInt64(r),
                     DatabaseValue::fromString("ssh deploy@host-" + std::to_string(r) +
                                               " 'systemctl restart app'"),
                     DatabaseValue::fromInt64(r % 3), DatabaseValue::fromString(id)});
            }
        }
        made->execute("COMMIT");
        return made;
    }();
    return *service;
}

void BM_CopyLegacyNotebooks(benchmark::State& state) {
    static const FixtureFolder folder;
    DataService& legacy = legacyNotebooks();
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Queue queue;
        auto store = open(folder.path / ("copy-" + std::to_string(run++) + ".store"), queue);
        state.ResumeTiming();
        bool copied = false;
        store->copyLegacyNotebooks(LegacyNotebookSource::of(legacy),
                                   [&](const std::optional<std::string>& error) {
                                       if (error) {
                                           state.SkipWithError(error->c_str());
                                       }
                                       copied = true;
                                   });
        queue.runUntil([&copied] { return copied; });
        state.PauseTiming();
        state.counters["notebooks"] = static_cast<double>(store->fetch<Notebook>().size());
        store.reset();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_LoadStore)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_KeystrokeAndChangeDelivery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveFirstOf1000RowsToBottom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveOfTheMove)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CopyLegacyNotebooks)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
