// A notebook of 1,000 rows leaving as Markdown (the notebook benchmarks' deterministic store),
// offscreen, through the editor's buttons:
//
//   - "Markdown File": the Markdown built and written to a file (the save dialog answered at
//     once), from the click to the file in place;
//   - "Copy as Markdown": the Markdown and its plain text put on the clipboard.
//
//   [KORVANE_BENCH_RUNS=n] notebook_export_bench
//
// Budget: the export < 100 ms.

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "Korvane/notebooks/views/NotebookExportButtons.h"
#include "bench/gui/BenchFigures.h"
#include "bench/support/NotebookBenchStore.h"

namespace {

using namespace korvane;
using bench::elapsedMs;
using bench::median;

void report(const char* name, const std::vector<double>& values, double budget) {
    const double value = median(values);
    const double worst = values.empty() ? 0 : *std::max_element(values.begin(), values.end());
    std::printf("%-34s %8.2f ms  (max %.2f ms", name, value, worst);
    if (budget > 0) {
        std::printf(", budget %.0f ms)%s\n", budget, value <= budget ? "" : "  OVER BUDGET");
    } else {
        std::printf(")\n");
    }
}

// The save dialog answered with one path, as a user who accepts the suggestion at once.
class FixedSaveDialog final : public NotebookSaveDialog {
  public:
    explicit FixedSaveDialog(QString path) : path_(std::move(path)) {}
    std::optional<QString> choosePath(QWidget*, const QString&) override { return path_; }

  private:
    QString path_;
};

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int runs = bench::benchRuns(20, 1, 50);
    QApplication application(argc, argv);

    bench::NotebookBenchQueue queue;
    const auto store = bench::openNotebookBenchStore(bench::notebookBenchStorePath(), queue);
    const auto notebook = bench::bigNotebook(*store);
    const bench::NotebookBenchFolder folder;
    const auto file = folder.path / "Notebook 0.markdown";

    NotebookExportButtons buttons(notebook);
    buttons.setSaveDialog(std::make_unique<FixedSaveDialog>(QString::fromStdString(file.string())));
    std::vector<double> exports;
    std::vector<double> copies;
    for (int run = 0; run < runs; ++run) {
        std::filesystem::remove(file);
        QElapsedTimer timer;
        timer.start();
        buttons.exportButton()->click();
        exports.push_back(elapsedMs(timer));
        if (buttons.failure() != nullptr || !std::filesystem::exists(file)) {
            std::fprintf(stderr, "notebook_export_bench: the export failed\n");
            return 1;
        }
        timer.restart();
        buttons.copyButton()->click();
        copies.push_back(elapsedMs(timer));
    }
    std::printf("1,000-row notebook, %ju bytes of Markdown, %d runs\n",
                static_cast<uintmax_t>(std::filesystem::file_size(file)), runs);
    report("export as Markdown file", exports, 100);
    report("copy as Markdown", copies, 0);
    return 0;
}
