// A very large paste into a notebook row, offscreen, through a main window's real widgets on a
// notebook store of its own (one notebook: a note row and a command row), the window on the
// history fixture. For a note row and a command row, with 100,000 and with 1,000,000
// characters, each step's GUI-thread time (wall and CPU) until the window is idle again:
//
//   - the paste into the row's field, editing (Ctrl+V with the text on the clipboard);
//   - the same paste once more, after the first (the row then holds twice the text);
//   - one keystroke at the text's end;
//   - the switch to viewing, to the painted rows (the row drawn, its preview in the list);
//   - a very long note laid out on its own thread meanwhile: the GUI thread's share until
//     the row shows it (wall time: the wait);
//   - the viewed rows drawn again, unchanged;
//   - the viewed rows scrolled down by a page, and drawn;
//   - the save of the store (the change handed to the writer thread, and written).
//
//   KORVANE_BENCH_DB=<fixture copy> KORVANE_BENCH_WORK=<scratch folder> notebook_paste_bench
//
// Budget: each step under 100 ms of the GUI thread.

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QListView>
#include <QScrollBar>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Korvane/notebooks/views/NotebookEditorView.h"
#include "Korvane/notebooks/views/NotebookRowDelegate.h"
#include "Korvane/notebooks/views/NotebookRowEditor.h"
#include "Korvane/notebooks/views/NotebooksPage.h"
#include "Korvane/shell/ApplicationNotebooks.h"
#include "Korvane/shell/views/MainWindow.h"
#include "bench/gui/LongestStall.h"
#include "bench/gui/NotebooksBenchWindow.h"
#include "bench/gui/OffscreenContainer.h"

namespace {

using namespace korvane;
using bench::threadCpuMs;

constexpr const char* program = "notebook_paste_bench";
constexpr double budgetMs = 100;

struct Cost {
    double wallMs = 0;
    double cpuMs = 0;
};

// Runs what the event loop has queued (timers due at once included) until it stays empty for
// a few milliseconds, and deletes what waits for deletion.
void settle() {
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Asleep until an event comes, at most 20 ms: what comes is handled, and waiting costs no CPU.
void waitForEvents() {
    QTimer wake;
    wake.start(20);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// `act` and everything it set off on the GUI thread, until the loop is idle.
Cost timed(const std::function<void()>& act) {
    QElapsedTimer wall;
    wall.start();
    const double cpu = threadCpuMs();
    act();
    settle();
    return {wall.nsecsElapsed() / 1e6, threadCpuMs() - cpu};
}

void report(const std::string& what, const Cost& cost) {
    std::printf("%-58s %9.1f ms (CPU %9.1f)  budget %.0f ms%s\n", what.c_str(), cost.wallMs,
                cost.cpuMs, budgetMs, cost.cpuMs <= budgetMs ? "" : "  OVER BUDGET");
}

// A key pressed and released on `widget`, as the window delivers one to its focus widget.
void keyClick(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers,
              const QString& text = {}) {
    QKeyEvent shortcut(QEvent::ShortcutOverride, key, modifiers, text);
    QApplication::sendEvent(widget, &shortcut);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

// Text as people paste it: words and punctuation on lines of about 80 characters, with
// markdown's marks here and there, `length` characters in all.
QString pastedText(qsizetype length) {
    static const QStringList words = {
        QStringLiteral("echo"),     QStringLiteral("**bold**"),
        QStringLiteral("grep"),     QStringLiteral("~~old~~"),
        QStringLiteral("`code`"),   QStringLiteral("*slanted*"),
        QStringLiteral("{{port}}"), QStringLiteral("--verbose"),
        QStringLiteral("/var/log"), QStringLiteral("[link](https://example.org)")};
    QString text;
    text.reserve(length);
    qsizetype line = 0;
    for (int word = 0; text.size() < length; ++word) {
        const QString& next = words[word % words.size()];
        text += next;
        line += next.size();
        if (line > 80) {
            text += QLatin1Char('\n');
            line = 0;
        } else {
            text += QLatin1Char(' ');
        }
    }
    text.truncate(length);
    return text;
}

class PasteBench {
  public:
    PasteBench(ApplicationNotebooks& notebooks, MainWindow& window)
        : notebooks_(notebooks), window_(window), page_(*window.notebooksPageView()) {}

    void run() {
        for (const NotebookRowType type : {NotebookRowType::note, NotebookRowType::command}) {
            for (const qsizetype length : {qsizetype{100'000}, qsizetype{1'000'000}}) {
                pasteInto(type, length);
            }
        }
    }

  private:
    NotebookEditorView* editor() const { return page_.editor(); }

    void pasteInto(NotebookRowType type, qsizetype length) {
        const std::string kind = type == NotebookRowType::note ? "note" : "command";
        const std::string what = kind + " row, " + std::to_string(length) + " characters: ";
        auto notebook = std::make_shared<Notebook>("Paste " + what);
        NotebookStore& store = notebooks_.store();
        store.insert(notebook);
        for (const NotebookRowType rowType : {NotebookRowType::note, NotebookRowType::command}) {
            auto row = std::make_shared<NotebookRow>(static_cast<int64_t>(notebook->rows().size()),
                                                     "", rowType);
            store.insert(row);
            row->setNotebook(notebook);
        }
        settle();
        window_.model().setSelectedItem(NavigationItem::notebook(NotebookNavigationItem::all()));
        NotebooksListModel& list = page_.model();
        for (int row = 0; row < list.rowCount(); ++row) {
            if (list.notebookAt(row) == notebook) {
                page_.notebookList()->selectionModel()->setCurrentIndex(
                    list.index(row), QItemSelectionModel::ClearAndSelect);
            }
        }
        settle();
        editor()->model().setEditing(true);
        settle();
        const int rowIndex = type == NotebookRowType::note ? 0 : 1;
        NotebookRowEditor* field = nullptr;
        for (int tries = 0; tries < 100 && field == nullptr; ++tries) {
            settle();
            field = editor()->rowEditor(rowIndex);
        }
        if (field == nullptr) {
            std::fprintf(stderr, "%s: the %s row has no field\n", program, kind.c_str());
            std::exit(1);
        }
        field->setFocus(Qt::OtherFocusReason);
        settle();
        QGuiApplication::clipboard()->setText(pastedText(length));
        settle();
        const auto paste = [&] {
            field->moveCursor(QTextCursor::End);
            keyClick(field, Qt::Key_V, Qt::ControlModifier);
        };
        report(what + "paste", timed(paste));
        report(what + "second paste", timed(paste));
        report(what + "keystroke at the end",
               timed([&] { keyClick(field, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")); }));
        report(what + "to viewing, drawn", timed([&] {
                   editor()->model().setEditing(false);
                   editor()->rowList()->viewport()->repaint();
                   page_.notebookList()->viewport()->repaint();
               }));
        // A very long note is laid out on a thread of its own meanwhile: the GUI thread's
        // share until the row shows it, the wait itself not counted.
        const auto* rows =
            static_cast<const NotebookRowDelegate*>(editor()->rowList()->itemDelegate());
        Cost rest;
        QElapsedTimer waited;
        waited.start();
        while (rows->isPreparing() && waited.elapsed() < 120'000) {
            const double cpu = threadCpuMs();
            waitForEvents();
            rest.cpuMs += threadCpuMs() - cpu;
        }
        rest.cpuMs += timed([&] { editor()->rowList()->viewport()->repaint(); }).cpuMs;
        rest.wallMs = waited.nsecsElapsed() / 1e6;
        report(what + "laid out whole meanwhile, drawn", rest);
        report(what + "drawn again", timed([&] { editor()->rowList()->viewport()->repaint(); }));
        report(what + "scrolled a page", timed([&] {
                   QScrollBar* bar = editor()->rowList()->verticalScrollBar();
                   bar->setValue(bar->value() + bar->pageStep());
                   editor()->rowList()->viewport()->repaint();
               }));
        bool saved = false;
        const Cost save = timed([&] {
            store.save([&saved](const std::optional<NotebookStoreError>&) { saved = true; });
            QElapsedTimer limit;
            limit.start();
            while (!saved && limit.elapsed() < 120'000) {
                waitForEvents();
            }
        });
        report(what + "save", save);
        std::printf("  (%zu characters stored)\n",
                    notebook->rows().at(static_cast<size_t>(rowIndex))->text().size());
    }

    ApplicationNotebooks& notebooks_;
    MainWindow& window_;
    NotebooksPage& page_;
};

}  // namespace

int main(int /*argc*/, char** argv) {
    const std::filesystem::path database = bench::requiredEnvironment(program, "KORVANE_BENCH_DB");
    const std::filesystem::path work = bench::requiredEnvironment(program, "KORVANE_BENCH_WORK");
    bench::prepareContainer(work, database, "paste");
    const std::filesystem::path store = work / "paste-bench.store";
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(store.string() + suffix);
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    int noArguments = 1;
    QApplication application(noArguments, argv);
    bench::NotebooksBenchWindow bench(program, store);
    PasteBench(bench.notebooks(), bench.window()).run();
    return 0;
}
