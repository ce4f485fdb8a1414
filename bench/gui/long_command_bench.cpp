// The GUI thread's CPU time for showing a command of one very long word (200,000 and 1,000,000
// characters of `echo xxxx…`), offscreen, over a database of its own:
//
//   - selecting its run with the inspector column shown (the column's command block and
//     Details), from the selection to the painted column;
//   - hiding and showing the column again (Ctrl+I twice);
//   - each step of a drag of the column's splitter (the median and the most of 20 steps);
//   - "Explain Command…" to the painted explanation sheet;
//   - the History list's row of the command, painted at a new width;
//   - the inspector's command block scrolled to the command's last line (Ctrl+End in it);
//   - a notebook's "Fill & Copy…" sheet opened on such a command with a placeholder, and a key
//     typed in its field, each to the painted sheet.
// Beside each the same action on a one-line command, the floor every selection costs.
//
//   KORVANE_BENCH_WORK=<scratch folder> long_command_bench
//
// Budget: each action under 50 ms of the GUI thread's CPU time, opening the Fill & Copy sheet
// under 100 ms.

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSplitter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Korvane/history/HistoryStore.h"
#include "Korvane/history/SearchViewModel.h"
#include "Korvane/history/views/HistoryPane.h"
#include "Korvane/inspector/LanguageModel.h"
#include "Korvane/inspector/views/CommandInspector.h"
#include "Korvane/notebooks/views/FillPlaceholdersSheet.h"
#include "Korvane/shared/views/SourceCodeTextView.h"
#include "Korvane/support/UserDefaults.h"
#include "KorvaneKit/storage/DataService.h"
#include "bench/gui/BenchFigures.h"
#include "bench/gui/LongestStall.h"
#include "bench/gui/OffscreenContainer.h"

namespace {

using namespace korvane;
using bench::threadCpuMs;

// A model that is always there and never answers: the sheet shows its progress.
class SilentModel final : public LanguageModel {
  public:
    std::optional<ModelUnavailability> unavailableReason() const override { return {}; }
    bool supportsLocale(const QString&) const override { return true; }
    std::unique_ptr<LanguageModelResponse> streamResponse(const QString&, const QString&) override {
        return std::make_unique<LanguageModelResponse>();
    }
    std::unique_ptr<LanguageModelResponse> checkAvailability() override {
        return std::make_unique<LanguageModelResponse>();
    }
};

// The GUI thread's CPU time of `action` and of the events it leaves, in ms.
template <typename Action>
double cpuOf(Action action) {
    const double began = threadCpuMs();
    action();
    for (int round = 0; round < 5; ++round) {
        QApplication::processEvents();
    }
    return threadCpuMs() - began;
}

void press(QWidget& widget, Qt::Key key, Qt::KeyboardModifiers modifiers,
           const QString& text = QString()) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(&widget, &up);
}

void pressCtrlI(QWidget& widget) {
    press(widget, Qt::Key_I, Qt::ControlModifier);
}

void measure(const std::filesystem::path& work, size_t length) {
    const std::string word = "echo " + std::string(length, 'x');
    const auto folder = work / ("long-" + std::to_string(length));
    std::filesystem::create_directories(folder);
    auto database = std::make_unique<Database>(folder / "db.sqlite", false);
    database->openDatabase();
    auto service = std::make_unique<DataService>(std::move(database), true);
    const Date now = dateNow();
    service->saveHistory(HistoryItem("000000000000000000000002", 2, word, now, "/srv", "S1", "ann",
                                     "laptop", 0, "/srv", 1, "zsh"));
    service->saveHistory(HistoryItem("000000000000000000000001", 1, "git status", now, "/srv", "S1",
                                     "ann", "laptop", 0, "/srv", 1, "zsh"));
    ServiceThread thread(std::move(service));
    UserDefaults defaults(QString::fromStdString((folder / "Korvane.conf").string()));
    defaults.setValue("search.inspector", true);
    SearchViewModel model(thread, defaults);
    SilentModel language;
    HistoryPane pane(model, defaults);
    pane.setLanguageModel(&language);
    pane.resize(1000, 700);
    pane.show();
    bool searched = false;
    model.runSearch([&] { searched = true; });
    while (!searched) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const auto select = [&](const std::string& id) {
        return cpuOf([&] {
            model.setSelectedItemIDs({id});
            pane.repaint();
        });
    };
    select("000000000000000000000001");
    const double shortSelect = select("000000000000000000000001");
    const double longSelect = select("000000000000000000000002");
    const double toggle = cpuOf([&] {
        pressCtrlI(pane);
        QApplication::processEvents();
        pressCtrlI(pane);
        pane.repaint();
    });
    auto* splitter = pane.findChild<QSplitter*>();
    std::vector<double> steps;
    for (int step = 0; step < 20; ++step) {
        const int inspector = 300 + (step % 10) * 20;
        steps.push_back(cpuOf([&] {
            splitter->setSizes({1000 - inspector, inspector});
            pane.repaint();
        }));
    }
    const double explain = cpuOf([&] {
        pane.commandInspector()->explainButton()->click();
        if (pane.explainSheet() != nullptr) {
            pane.explainSheet()->repaint();
        }
    });
    if (pane.explainSheet() != nullptr) {
        pane.explainSheet()->reject();
    }
    QApplication::processEvents();
    const double rows = cpuOf([&] {
        pane.resize(1100, 700);
        pane.repaint();
    });
    CodeTextArea* block = pane.commandInspector()->commandBlock()->textArea();
    block->setFocus();
    const double scrolled = cpuOf([&] {
        press(*block, Qt::Key_End, Qt::ControlModifier);
        pane.repaint();
    });
    const QString withPlaceholder =
        QString::fromStdString("echo {{host}}" + std::string(length, 'x'));
    FillPlaceholdersSheet* sheet = nullptr;
    const double fillOpened = cpuOf([&] {
        sheet = FillPlaceholdersSheet::present(withPlaceholder, {}, &pane);
        sheet->repaint();
    });
    const double fillKey = cpuOf([&] {
        press(*sheet->fields().front(), Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        sheet->repaint();
    });
    sheet->reject();
    QApplication::processEvents();
    std::printf("%zu characters (budget 50 ms each; a one-line command's selection %.1f ms):\n",
                length, shortSelect);
    std::printf("  selecting its run, inspector shown:  %8.1f ms\n", longSelect);
    std::printf("  Ctrl+I twice (column hidden, shown): %8.1f ms\n", toggle);
    std::printf("  a splitter drag step: median %.1f ms, most %.1f ms\n", bench::median(steps),
                *std::max_element(steps.begin(), steps.end()));
    std::printf("  Explain Command… to the sheet:       %8.1f ms\n", explain);
    std::printf("  the window wider, rows painted:      %8.1f ms\n", rows);
    std::printf("  scrolled to the last line:           %8.1f ms\n", scrolled);
    std::printf("  Fill & Copy opened (budget 100 ms):  %8.1f ms\n", fillOpened);
    std::printf("  Fill & Copy keystroke:               %8.1f ms\n", fillKey);
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path work =
        korvane::bench::requiredEnvironment("long_command_bench", "KORVANE_BENCH_WORK");
    korvane::bench::prepareContainer(work, work / "unused.sqlite", "long-command");
    QApplication application(argc, argv);
    for (const size_t length : {200'000u, 1'000'000u}) {
        measure(work, length);
    }
    return 0;
}
