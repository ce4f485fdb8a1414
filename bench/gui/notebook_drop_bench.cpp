// Dropping 1,000 History commands into the middle of the 1,000-row notebook of the notebook
// benchmark store, offscreen, in the notebooks page of a window (the list of 1,000 notebooks
// beside the notebook's editor), as the user's drop arrives:
//
//   - the drop event on the editor's rows to the page laid out and painted again;
//   - of that, the drop event's own handling (the rows inserted, every view told).
//
// Each run drops onto the same 1,000 rows: the drop is undone between runs.
//
//   KORVANE_BENCH_DB=<fixture copy> [KORVANE_BENCH_RUNS=n] notebook_drop_bench
//
// Budget: < 300 ms.

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Korvane/history/HistoryCopy.h"
#include "Korvane/notebooks/views/NotebookEditorView.h"
#include "Korvane/notebooks/views/NotebooksPage.h"
#include "Korvane/shell/WindowModel.h"
#include "bench/gui/BenchFigures.h"
#include "bench/gui/OffscreenContainer.h"
#include "bench/support/BenchDatabase.h"
#include "bench/support/NotebookBenchStore.h"

namespace {

using namespace korvane;
using bench::elapsedMs;
using bench::median;

constexpr int droppedCommands = 1000;
constexpr double budgetMs = 300;

void report(const char* name, const std::vector<double>& values) {
    const double value = median(values);
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    std::printf("%-44s %8.2f ms  (min %.2f, max %.2f; budget %.0f ms)%s\n", name, value, *low,
                *high, budgetMs, value <= budgetMs ? "" : "  OVER BUDGET");
}

// What a drag of 1,000 History rows carries.
std::unique_ptr<QMimeData> historyDrag() {
    QStringList commands;
    for (int i = 0; i < droppedCommands; ++i) {
        commands.push_back(
            QStringLiteral("ssh deploy@web%1 'sudo systemctl restart app-%2'").arg(i % 40).arg(i));
    }
    auto data = std::make_unique<QMimeData>();
    data->setText(commands.join(QLatin1Char('\n')));
    data->setData(
        QString::fromLatin1(HistoryCopy::commandsMimeType),
        QJsonDocument(QJsonArray::fromStringList(commands)).toJson(QJsonDocument::Compact));
    return data;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string database =
        bench::requiredEnvironment("notebook_drop_bench", "KORVANE_BENCH_DB");
    const int runs = bench::benchRuns(7, 1, 30);
    QApplication application(argc, argv);

    const bench::NotebookBenchFolder folder;
    bench::NotebookBenchQueue queue;
    const auto store = bench::openNotebookBenchStore(bench::notebookBenchStorePath(), queue);
    auto undo = std::make_shared<UndoManager>();
    store->setUndoManager(undo);
    const auto notebook = bench::bigNotebook(*store);
    if (!notebook) {
        std::fprintf(stderr, "notebook_drop_bench: no notebook of 1,000 rows\n");
        return 1;
    }

    ServiceThread service(bench::openService(database));
    UserDefaults defaults(QString::fromStdString((folder.path / "Korvane.conf").string()));
    WindowModel window(service, defaults, nullptr);
    NotebooksPage page(*store, window);
    page.resize(1200, 800);
    window.setSelectedItem(NavigationItem::notebook(NotebookNavigationItem::all()));
    page.show(NotebookNavigationItem::all());
    page.model().setSelectedNotebookIds({notebook->id()});
    page.QWidget::show();
    QApplication::processEvents();
    NotebookEditorView* editor = page.editor();
    if (!editor || editor->model().rows().size() != 1000) {
        std::fprintf(stderr, "notebook_drop_bench: the notebook is not shown\n");
        return 1;
    }
    page.grab();

    const auto data = historyDrag();
    QListView* list = editor->rowList();
    std::vector<double> viewed;
    std::vector<double> handled;
    for (int run = 0; run < runs; ++run) {
        // Onto the upper edge of the row in the middle of the view: before it.
        list->scrollTo(list->model()->index(500, 0), QAbstractItemView::PositionAtTop);
        QApplication::processEvents();
        const QPoint target =
            list->visualRect(list->model()->index(500, 0)).topLeft() + QPoint(8, 1);
        // The drag arrives first, as Qt's drag loop delivers it; the drop is what is timed.
        QDragEnterEvent enter(target, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &enter);
        QDragMoveEvent move(target, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
        QDropEvent drop(QPointF(target), Qt::CopyAction, data.get(), Qt::LeftButton,
                        Qt::NoModifier);
        QElapsedTimer timer;
        timer.start();
        QApplication::sendEvent(list->viewport(), &drop);
        handled.push_back(elapsedMs(timer));
        QApplication::processEvents();
        page.grab();
        viewed.push_back(elapsedMs(timer));
        if (!drop.isAccepted() || editor->model().rows().size() != 2000) {
            std::fprintf(stderr,
                         "notebook_drop_bench: the drop was not taken (%d, %zu rows, at %d,%d)\n",
                         drop.isAccepted(), editor->model().rows().size(), target.x(), target.y());
            return 1;
        }
        undo->undo();
        QApplication::processEvents();
    }
    std::printf("%d commands dropped onto a notebook of %zu rows, %d runs\n", droppedCommands,
                editor->model().rows().size(), runs);
    report("drop to the page painted", viewed);
    report("of which the drop event's handling", handled);
    return 0;
}
