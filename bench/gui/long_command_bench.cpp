// The GUI thread's CPU time for showing a command of one very long word (200,000 and 1,000,000
// characters of `echo xxxx…`, and 1,000,000 characters of emoji sequences: families and flags,
// each several code points long), offscreen, over a database of its own:
//
//   - selecting its run with the inspector column shown (the column's command block and
//     Details), from the selection to the painted column;
//   - hiding and showing the column again (Ctrl+I twice);
//   - each step of a drag of the column's splitter (the median and the most of 20 steps);
//   - "Explain Command…" to the painted explanation sheet;
//   - the History list's row of the command, painted at a new width;
//   - the inspector's command block scrolled to the command's last line (Ctrl+End in it);
//   - a notebook's "Fill & Copy…" sheet opened on such a command with a placeholder, and a key
//     typed in its field, each to the painted sheet;
//   - the Review Stored Data sheet over 40 runs of the command (the expression matching them
//     all) opened to its painted rows, and its rows scrolled;
//   - the Find Secrets sheet opened on the command with a secret in front, to its painted rows;
//   - a notebook command row holding the command switched to editing, to its painted field; a
//     key typed into the field; and one second of the field left alone with the caret in it.
// Beside each the same action on a one-line command, the floor every selection costs.
//
//   KORVANE_BENCH_WORK=<scratch folder> long_command_bench
//
// Budget: each action under 50 ms of the GUI thread's CPU time, each opening (Fill & Copy, the
// sheets, the row's editing) under 100 ms.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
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
#include "Korvane/notebooks/views/NotebookEditorView.h"
#include "Korvane/notebooks/views/NotebookRowEditor.h"
#include "Korvane/preferences/views/FindSecretsSheet.h"
#include "Korvane/preferences/views/ReviewStoredDataSheet.h"
#include "Korvane/shared/views/SourceCodeTextView.h"
#include "Korvane/shell/ApplicationNotebooks.h"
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

// Handles events until `done` holds, asleep while none come (which costs no CPU). Not
// processEvents with a time limit: that one drops WaitForMoreEvents and spins, and the wait
// would count as the GUI thread's work. A timer wakes the wait now and then, so that the limit
// holds where no event comes.
template <typename Done>
void waitUntil(Done done) {
    QElapsedTimer limit;
    limit.start();
    QTimer wake;
    wake.start(50);
    while (!done() && limit.elapsed() < 600'000) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// The command of one word of `length` characters (UTF-16 units) after "echo ".
std::string asciiCommand(size_t length) {
    return "echo " + std::string(length, 'x');
}

// One word of emoji sequences after "echo ": a family (seven code points joined by zero-width
// joiners) and a flag (two regional indicators) in turn, `length` UTF-16 units in all.
std::string emojiCommand(size_t length) {
    const QString family =
        QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA");
    QString text = QStringLiteral("echo ");
    text.reserve(static_cast<qsizetype>(length) + 16);
    for (int turn = 0; text.size() + family.size() <= static_cast<qsizetype>(length); ++turn) {
        text += turn % 2 == 0 ? family : flag;
    }
    return text.toStdString();
}

void measureSheets(const std::filesystem::path& folder, const std::string& command,
                   QWidget& parent) {
    // The command with a secret in front, so that both sheets list it: 40 runs of it.
    const std::string secret = "sshpass -p hunter2 " + command;
    auto database = std::make_unique<Database>(folder / "sheets.sqlite", false);
    database->openDatabase();
    auto service = std::make_unique<DataService>(std::move(database), true);
    // Stored as typed, as a history imported or recorded with redaction off holds it: else the
    // secret is redacted on the way in and the secret finder has nothing to list.
    service->saveRedactSecretsEnabled(false);
    const Date now = dateNow();
    for (int run = 1; run <= 40; ++run) {
        char id[32];
        std::snprintf(id, sizeof id, "%024d", run);
        service->saveHistory(
            HistoryItem(id, run, secret, now, "/srv", "S1", "ann", "laptop", 0, "/srv", 1, "zsh"));
    }
    service->saveSettingText("history-exclude-expression", "^sshpass");
    ServiceThread thread(std::move(service));
    // Every Korvane process hears of those saves, the History list behind the sheets too, which
    // searches again: that settles before the sheets are timed.
    QElapsedTimer settling;
    settling.start();
    waitUntil([&] { return settling.elapsed() > 2000; });
    double reviewOpened = 0;
    double reviewScrolled = 0;
    {
        std::unique_ptr<ReviewStoredDataSheet> review;
        reviewOpened = cpuOf([&] {
            review = std::make_unique<ReviewStoredDataSheet>(thread, &parent);
            review->resize(800, 600);
            review->show();
            waitUntil([&] { return review->model().isConcluded(); });
            review->repaint();
        });
        QScrollBar* bar = review->list()->verticalScrollBar();
        reviewScrolled = cpuOf([&] {
            bar->setValue(bar->value() + bar->pageStep());
            review->list()->viewport()->repaint();
        });
        std::printf("    (Review Stored Data lists %d rows)\n", review->list()->count());
        review->reject();
        QApplication::processEvents();
    }
    double secretsOpened = 0;
    {
        std::unique_ptr<FindSecretsSheet> secrets;
        secretsOpened = cpuOf([&] {
            secrets = std::make_unique<FindSecretsSheet>(thread, &parent);
            secrets->resize(800, 600);
            secrets->show();
            waitUntil([&] { return !secrets->model().isScanning(); });
            secrets->repaint();
        });
        std::printf("    (Find Secrets lists %d rows)\n", secrets->list()->count());
        secrets->reject();
        QApplication::processEvents();
    }
    std::printf("  Review Stored Data opened:           %8.1f ms\n", reviewOpened);
    std::printf("  Review Stored Data scrolled:         %8.1f ms\n", reviewScrolled);
    std::printf("  Find Secrets opened:                 %8.1f ms\n", secretsOpened);
}

void measureNotebookRow(const std::filesystem::path& folder, const std::string& command) {
    ApplicationNotebooks notebooks(folder / "data.store");
    waitUntil([&] { return notebooks.isLoaded(); });
    NotebookStore& store = notebooks.store();
    auto notebook = std::make_shared<Notebook>("Long");
    store.insert(notebook);
    auto row = std::make_shared<NotebookRow>(0, command, NotebookRowType::command);
    store.insert(row);
    row->setNotebook(notebook);
    NotebookEditorView editor(store, notebook);
    editor.resize(1000, 700);
    editor.show();
    QApplication::setActiveWindow(&editor);
    for (int round = 0; round < 20; ++round) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    NotebookRowEditor* field = nullptr;
    const double opened = cpuOf([&] {
        editor.model().setEditing(true);
        waitUntil([&] { return (field = editor.rowEditor(0)) != nullptr; });
        editor.repaint();
    });
    field->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    const double key = cpuOf([&] {
        press(*field, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        editor.repaint();
    });
    const double idle = cpuOf([&] {
        QEventLoop second;
        QTimer::singleShot(1000, &second, &QEventLoop::quit);
        second.exec();
    });
    std::printf("  notebook row editing opened:         %8.1f ms\n", opened);
    std::printf("  notebook row keystroke:              %8.1f ms\n", key);
    std::printf("  notebook row idle second:            %8.1f ms\n", idle);
}

void measure(const std::filesystem::path& work, const std::string& name, const std::string& word) {
    const auto folder = work / ("long-" + name);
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
    const QString withPlaceholder = QString::fromStdString("echo {{host}}" + word.substr(5));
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
    std::printf("%s (budget 50 ms each; a one-line command's selection %.1f ms):\n", name.c_str(),
                shortSelect);
    std::printf("  selecting its run, inspector shown:  %8.1f ms\n", longSelect);
    std::printf("  Ctrl+I twice (column hidden, shown): %8.1f ms\n", toggle);
    std::printf("  a splitter drag step: median %.1f ms, most %.1f ms\n", bench::median(steps),
                *std::max_element(steps.begin(), steps.end()));
    std::printf("  Explain Command… to the sheet:       %8.1f ms\n", explain);
    std::printf("  the window wider, rows painted:      %8.1f ms\n", rows);
    std::printf("  scrolled to the last line:           %8.1f ms\n", scrolled);
    std::printf("  Fill & Copy opened (budget 100 ms):  %8.1f ms\n", fillOpened);
    std::printf("  Fill & Copy keystroke:               %8.1f ms\n", fillKey);
    measureSheets(folder, word, pane);
    measureNotebookRow(folder, word);
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path work =
        korvane::bench::requiredEnvironment("long_command_bench", "KORVANE_BENCH_WORK");
    korvane::bench::prepareContainer(work, work / "unused.sqlite", "long-command");
    QApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    for (const size_t length : {200'000u, 1'000'000u}) {
        measure(work, std::to_string(length) + " characters", asciiCommand(length));
    }
    measure(work, "1000000 characters of emoji sequences", emojiCommand(1'000'000));
    return 0;
}
