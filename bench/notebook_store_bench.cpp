// The notebook store on a deterministic store of 1,000 notebooks in 50 folders with 100,000
// rows, one of them a notebook of 1,000 rows: loading it (off the owning thread), one
// keystroke with its change delivery, and moving the first of 1,000 rows to the bottom with
// its save. Also the first start's copy of 200 legacy notebooks of 50 rows each into an empty
// store (target: under 1 s).
//
// Budget: the load under 300 ms.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "KorvaneKit/notebooks/NotebookStore.h"
#include "KorvaneKit/storage/DataService.h"
#include "bench/support/NotebookBenchStore.h"

using namespace korvane;

namespace {

using bench::bigNotebook;
using bench::NotebookBenchFolder;
using bench::NotebookBenchQueue;

std::unique_ptr<NotebookStore> open(const std::filesystem::path& path, NotebookBenchQueue& queue) {
    return bench::openNotebookBenchStore(path, queue);
}

void save(NotebookStore& store, NotebookBenchQueue& queue) {
    bench::saveNotebookBenchStore(store, queue);
}

const std::filesystem::path& fixturePath() {
    return bench::notebookBenchStorePath();
}

void BM_LoadStore(benchmark::State& state) {
    const auto& path = fixturePath();
    for (auto _ : state) {
        NotebookBenchQueue queue;
        auto store = open(path, queue);
        benchmark::DoNotOptimize(store->fetch<Notebook>().size());
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}

void BM_KeystrokeAndChangeDelivery(benchmark::State& state) {
    NotebookBenchQueue queue;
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
    NotebookBenchQueue queue;
    auto store = open(fixturePath(), queue);
    store->setUndoManager(std::make_shared<UndoManager>());
    const auto notebook = bigNotebook(*store);
    for (auto _ : state) {
        moveFirstToBottom(*store, notebook);
    }
    save(*store, queue);
}

void BM_SaveOfTheMove(benchmark::State& state) {
    NotebookBenchQueue queue;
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
    static const NotebookBenchFolder folder;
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
    static const NotebookBenchFolder folder;
    DataService& legacy = legacyNotebooks();
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        NotebookBenchQueue queue;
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

// The load runs on the store's writer thread: the CPU time is the whole process's, so that it
// shows whether the wall time was work or a wait.
BENCHMARK(BM_LoadStore)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_KeystrokeAndChangeDelivery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveFirstOf1000RowsToBottom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveOfTheMove)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CopyLegacyNotebooks)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
