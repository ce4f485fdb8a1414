// The notebooks page's timings, offscreen, through a main window's real widgets, on the
// deterministic notebook store (1,000 notebooks in 50 folders with 100,000 rows, one of them a
// notebook of 1,000 rows), the window on the history fixture:
//
//   - opening the 1,000-row notebook from the list to its painted rows, viewing, and with Edit
//     clicked before the first paint (to the painted row editors);
//   - switching the open notebook between viewing and editing (the Edit/View button) to the
//     painted rows;
//   - scrolling it from the top to the end and back in 16-ms steps of 120 px, viewing and
//     editing: the longest stall of the GUI thread (gaps of a 5-ms heartbeat timer), with the
//     GUI thread's CPU time within it and that of the costliest event (a stall with little CPU
//     time was a wait for a core);
//   - one keystroke in a row (the first, and one in the middle; also with the list narrowed by
//     a search text that only this notebook matches) to the row's repaint: wall time and the
//     GUI thread's CPU time; for comparison, a keystroke in the notebook's name, which reads
//     the list again;
//   - keystrokes in the toolbar search field over All Notebooks, each to the narrowed list's
//     paint: a text only rows match, a text no notebook holds (every row read), a name, and
//     the text emptied again.
//
//   KORVANE_BENCH_DB=<fixture copy> KORVANE_BENCH_WORK=<scratch folder> notebooks_bench [part...]
//
// The parts are "open", "modes", "scroll", "type" and "search"; without any, all of them run.
//
// Budgets: opening and switching modes under 300 ms; no stall over 100 ms while scrolling; a
// keystroke in a row under 16 ms; a keystroke in the search field under 150 ms.

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Korvane/notebooks/views/NotebookEditorView.h"
#include "Korvane/notebooks/views/NotebookRowEditor.h"
#include "Korvane/notebooks/views/NotebooksPage.h"
#include "Korvane/shell/ApplicationNotebooks.h"
#include "Korvane/shell/views/MainWindow.h"
#include "bench/gui/LongestStall.h"
#include "bench/gui/NotebooksBenchWindow.h"
#include "bench/gui/OffscreenContainer.h"
#include "bench/support/NotebookBenchStore.h"

namespace {

using namespace korvane;
using bench::threadCpuMs;

constexpr const char* program = "notebooks_bench";
constexpr int opens = 7;
constexpr int keystrokes = 30;
constexpr int searchRounds = 5;

// What one timed action cost: the wall time and the GUI thread's CPU time within it.
struct Cost {
    double wallMs = 0;
    double cpuMs = 0;
};

// Sees the paint events of the object that `target` names when they arrive.
class PaintWatch : public QObject {
  public:
    explicit PaintWatch(std::function<const QObject*()> target) : target_(std::move(target)) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~PaintWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;

    bool seen = false;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched == target_()) {
            seen = true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<const QObject*()> target_;
};

// From `act` to the end of the next paint of what `target` names (looked up after `act`, which
// may create it), with what the event loop had queued by then.
Cost untilPainted(const std::function<void()>& act, const std::function<const QObject*()>& target) {
    PaintWatch watch(target);
    // Wakes the wait below should nothing else arrive.
    QTimer guard;
    guard.start(20);
    QElapsedTimer wall;
    wall.start();
    const double cpu = threadCpuMs();
    act();
    while (!watch.seen && wall.elapsed() < 10'000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QCoreApplication::processEvents();
    const Cost cost{wall.nsecsElapsed() / 1e6, threadCpuMs() - cpu};
    if (!watch.seen) {
        std::cerr << program << ": nothing was painted within 10 s\n";
    }
    return cost;
}

// Runs what the event loop has queued, and deletes what waits for deletion: outside exec()
// processEvents() never does, and editors closed earlier would go on observing the store.
void settle() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

struct Summary {
    Cost median;
    Cost slowest;
};

Summary summarize(std::vector<Cost> costs) {
    std::sort(costs.begin(), costs.end(),
              [](const Cost& a, const Cost& b) { return a.wallMs < b.wallMs; });
    Summary summary{costs[costs.size() / 2], costs.back()};
    return summary;
}

void report(const std::string& what, const std::vector<Cost>& costs, double budget) {
    const Summary summary = summarize(costs);
    std::printf(
        "%-62s median %7.1f ms (CPU %6.1f), slowest %7.1f ms (CPU %6.1f)  budget %.0f ms%s\n",
        what.c_str(), summary.median.wallMs, summary.median.cpuMs, summary.slowest.wallMs,
        summary.slowest.cpuMs, budget, summary.median.wallMs <= budget ? "" : "  OVER BUDGET");
}

// A key pressed and released on `widget`, as the window delivers one to its focus widget.
void keyClick(QWidget* widget, Qt::Key key, const QString& text = {}) {
    QKeyEvent shortcut(QEvent::ShortcutOverride, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &shortcut);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

// A letter or digit typed into `widget`.
void typeCharacter(QWidget* widget, QChar character) {
    const QChar upper = character.toUpper();
    const auto key = upper.isLetterOrNumber() || upper == ' ' || upper == '-'
                         ? static_cast<Qt::Key>(upper.unicode())
                         : Qt::Key_unknown;
    keyClick(widget, key, QString(character));
}

// The application that keeps the GUI thread's CPU time of the costliest event it delivered (its
// nested events included), so that a long stall can be told from a wait for a core. With
// KORVANE_NOTEBOOKS_BENCH_EVENTS set it also prints every event that cost more than 10 ms,
// with the events within it that cost more than 1 ms, to trace a stall to its receiver.
class TimedApplication : public QApplication {
  public:
    TimedApplication(int& argc, char** argv)
        : QApplication(argc, argv),
          printed_(std::getenv("KORVANE_NOTEBOOKS_BENCH_EVENTS") != nullptr) {}

    // The costliest event since the last call, in ms of CPU time.
    double takeCostliest() { return std::exchange(costliest_, 0.0); }

    bool notify(QObject* receiver, QEvent* event) override {
        // Events of other threads are theirs: only the GUI thread's are timed.
        if (QThread::currentThread() != thread()) {
            return QApplication::notify(receiver, event);
        }
        const size_t mine = log_.size();
        if (printed_) {
            // Named before delivery: the event may delete its receiver.
            log_.push_back({depth_,
                            std::string(receiver->metaObject()->className()) + " " +
                                receiver->objectName().toStdString() + " type " +
                                std::to_string(static_cast<int>(event->type())),
                            0.0});
        }
        ++depth_;
        const double cpu = threadCpuMs();
        const bool result = QApplication::notify(receiver, event);
        const double used = threadCpuMs() - cpu;
        --depth_;
        if (printed_) {
            log_[mine].cpuMs = used;
        }
        if (depth_ > 0) {
            return result;
        }
        costliest_ = std::max(costliest_, used);
        if (printed_) {
            if (used > 10) {
                for (const auto& entry : log_) {
                    if (entry.cpuMs > 1) {
                        std::printf("  %*s%s: %.1f ms CPU\n", entry.depth * 2, "",
                                    entry.what.c_str(), entry.cpuMs);
                    }
                }
            }
            log_.clear();
        }
        return result;
    }

  private:
    struct Delivery {
        int depth;
        std::string what;
        double cpuMs;
    };

    bool printed_;
    int depth_ = 0;
    double costliest_ = 0;
    std::vector<Delivery> log_;
};

// A copy of the benchmark store (its file and journal) in `work`, for this run to change.
std::filesystem::path copyOfBenchStore(const std::filesystem::path& work) {
    const std::filesystem::path source = bench::notebookBenchStorePath();
    const std::filesystem::path target = work / "notebooks-bench.store";
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(target.string() + suffix);
        const std::filesystem::path from = source.string() + suffix;
        if (std::filesystem::exists(from)) {
            std::filesystem::copy_file(from, target.string() + suffix);
        }
    }
    return target;
}

int rowOf(NotebooksListModel& list, const std::shared_ptr<Notebook>& notebook) {
    for (int row = 0; row < list.rowCount(); ++row) {
        if (list.notebookAt(row) == notebook) {
            return row;
        }
    }
    return -1;
}

class NotebooksBench {
  public:
    NotebooksBench(ApplicationNotebooks& notebooks, MainWindow& window,
                   std::vector<std::string> parts)
        : parts_(std::move(parts)),
          window_(window),
          page_(*window.notebooksPageView()),
          big_(bench::bigNotebook(notebooks.store())) {}

    void run() {
        if (!big_) {
            std::cerr << program << ": the store has no notebook of 1,000 rows\n";
            std::exit(1);
        }
        window_.model().setSelectedItem(NavigationItem::notebook(NotebookNavigationItem::all()));
        settle();
        std::printf("%d notebooks listed\n", page_.model().rowCount());
        if (selected("open")) {
            opening();
        }
        if (selected("modes")) {
            modes();
        }
        if (selected("scroll")) {
            scrolling(false);
            scrolling(true);
        }
        if (selected("type")) {
            typing();
        }
        if (selected("search")) {
            searching();
        }
    }

  private:
    bool selected(const std::string& part) const {
        return parts_.empty() || std::find(parts_.begin(), parts_.end(), part) != parts_.end();
    }
    NotebookEditorView* editor() const { return page_.editor(); }
    const QObject* rowsViewport() const {
        return editor() ? editor()->rowList()->viewport() : nullptr;
    }

    // Selects `notebook` in the list, as a click does.
    void select(const std::shared_ptr<Notebook>& notebook) {
        const int row = rowOf(page_.model(), notebook);
        page_.notebookList()->setCurrentIndex(page_.model().index(row));
    }

    std::shared_ptr<Notebook> another() const {
        for (const auto& notebook : page_.model().filteredNotebooks()) {
            if (notebook != big_) {
                return notebook;
            }
        }
        return nullptr;
    }

    // The big notebook shown and painted, viewing.
    void showBig() {
        if (!editor() || editor()->model().notebook() != big_) {
            untilPainted([&] { select(big_); }, [this] { return rowsViewport(); });
        }
        if (editor()->model().isEditing()) {
            untilPainted([&] { editor()->editToggle()->click(); },
                         [this] { return rowsViewport(); });
        }
        settle();
    }

    void opening() {
        const auto other = another();
        std::vector<Cost> viewing;
        std::vector<Cost> editing;
        for (int run = 0; run < opens; ++run) {
            untilPainted([&] { select(other); }, [this] { return rowsViewport(); });
            settle();
            viewing.push_back(
                untilPainted([&] { select(big_); }, [this] { return rowsViewport(); }));
            settle();
            untilPainted([&] { select(other); }, [this] { return rowsViewport(); });
            settle();
            editing.push_back(untilPainted(
                [&] {
                    select(big_);
                    editor()->editToggle()->click();
                },
                [this] {
                    // The first row's editor is painted once the editors are open.
                    NotebookRowEditor* row = editor() ? editor()->rowEditor(0) : nullptr;
                    return row ? row->viewport() : nullptr;
                }));
            settle();
        }
        report("opening the 1,000-row notebook, viewing", viewing, 300);
        report("opening it and clicking Edit, to the painted row editors", editing, 300);
    }

    void modes() {
        showBig();
        std::vector<Cost> toEditing;
        std::vector<Cost> toViewing;
        for (int run = 0; run < opens; ++run) {
            toEditing.push_back(untilPainted([&] { editor()->editToggle()->click(); },
                                             [this] {
                                                 NotebookRowEditor* row = editor()->rowEditor(0);
                                                 return row ? row->viewport() : nullptr;
                                             }));
            settle();
            toViewing.push_back(untilPainted([&] { editor()->editToggle()->click(); },
                                             [this] { return rowsViewport(); }));
            settle();
        }
        report("switching it from viewing to editing", toEditing, 300);
        report("switching it from editing to viewing", toViewing, 300);
    }

    void scrolling(bool editing) {
        showBig();
        if (editing) {
            untilPainted([&] { editor()->editToggle()->click(); },
                         [this] { return rowsViewport(); });
            settle();
        }
        QScrollBar* bar = editor()->rowList()->verticalScrollBar();
        bar->setValue(0);
        settle();
        int direction = 1;
        bool finished = false;
        int steps = 0;
        QTimer stepper;
        stepper.setTimerType(Qt::PreciseTimer);
        stepper.setInterval(16);
        QObject::connect(&stepper, &QTimer::timeout, [&] {
            bar->setValue(bar->value() + direction * 120);
            ++steps;
            if (direction > 0 && bar->value() >= bar->maximum()) {
                direction = -1;
            } else if (direction < 0 && bar->value() <= 0) {
                finished = true;
                stepper.stop();
            }
        });
        stepper.start();
        QElapsedTimer whole;
        whole.start();
        auto& timed = static_cast<TimedApplication&>(*QCoreApplication::instance());
        timed.takeCostliest();
        const auto stall = bench::longestStallWithCpu(
            program, [&] { return finished; }, 120'000);
        std::printf(
            "scrolling it end to end and back, %s (%d steps, %.1f s): longest stall %.1f ms "
            "(CPU %.1f), costliest event %.1f ms CPU  budget 100 ms%s\n",
            editing ? "editing" : "viewing", steps, whole.elapsed() / 1e3, stall.longestMs,
            stall.cpuMs, timed.takeCostliest(), stall.longestMs <= 100 ? "" : "  OVER BUDGET");
        if (editing) {
            untilPainted([&] { editor()->editToggle()->click(); },
                         [this] { return rowsViewport(); });
        }
        settle();
    }

    // Keystrokes into the row at `position`, each to its repaint.
    std::vector<Cost> typeInto(int position) {
        NotebookEditorView& view = *editor();
        view.rowList()->scrollTo(view.rowList()->model()->index(position, 0),
                                 QAbstractItemView::PositionAtCenter);
        settle();
        NotebookRowEditor* row = view.rowEditor(position);
        if (!row) {
            std::cerr << program << ": row " << position << " has no editor\n";
            std::exit(1);
        }
        row->setFocus(Qt::OtherFocusReason);
        row->moveCursor(QTextCursor::End);
        settle();
        std::vector<Cost> costs;
        for (int stroke = 0; stroke < keystrokes; ++stroke) {
            const char letter = static_cast<char>('a' + stroke % 26);
            costs.push_back(untilPainted(
                [&] { typeCharacter(row, QChar(letter)); },
                [&]() -> const QObject* { return view.rowEditor(position)->viewport(); }));
        }
        settle();
        return costs;
    }

    // Keystrokes into the notebook's name, each to the title field's repaint: unlike a row's,
    // they change the list (its order may change), which is read again.
    std::vector<Cost> typeIntoName() {
        QLineEdit* title = editor()->titleField();
        title->setFocus(Qt::OtherFocusReason);
        title->end(false);
        settle();
        std::vector<Cost> costs;
        for (int stroke = 0; stroke < keystrokes; ++stroke) {
            const char letter = static_cast<char>('a' + stroke % 26);
            costs.push_back(untilPainted([&] { typeCharacter(title, QChar(letter)); },
                                         [&]() -> const QObject* { return title; }));
        }
        settle();
        return costs;
    }

    void typing() {
        showBig();
        untilPainted([&] { editor()->editToggle()->click(); }, [this] { return rowsViewport(); });
        settle();
        report("a keystroke in its first row", typeInto(0), 16);
        report("a keystroke in its row 500", typeInto(500), 16);
        // Only this notebook's rows hold "prod-999 " (row 999): the list keeps just it.
        window_.model().setNotebooksSearchText(QStringLiteral("prod-999 "));
        settle();
        if (page_.model().rowCount() != 1 || !editor()) {
            std::cerr << program << ": the search left " << page_.model().rowCount()
                      << " notebooks listed\n";
        }
        report("a keystroke in its first row, the list narrowed by a search", typeInto(0), 16);
        report("(a keystroke in its name, the list narrowed by a search)", typeIntoName(), 16);
        window_.model().setNotebooksSearchText({});
        settle();
        report("(a keystroke in its name)", typeIntoName(), 16);
        settle();
        untilPainted([&] { editor()->editToggle()->click(); }, [this] { return rowsViewport(); });
        settle();
    }

    // Types `text` into the search field, then empties it, one key at a time; each
    // keystroke's cost to the list's (or "No Notebooks Found"'s) paint joins `costs` by the
    // text it left.
    void typeSearch(const QString& text,
                    std::vector<std::pair<QString, std::vector<Cost>>>& costs) {
        QLineEdit* field = window_.searchField()->lineEdit();
        const auto listed = [this]() -> const QObject* {
            return page_.model().showsNoMatch() ? page_.noMatch()
                                                : page_.notebookList()->viewport();
        };
        const auto record = [&costs](const QString& shown, const Cost& cost) {
            auto found = std::find_if(costs.begin(), costs.end(),
                                      [&shown](const auto& entry) { return entry.first == shown; });
            if (found == costs.end()) {
                costs.emplace_back(shown, std::vector<Cost>{});
                found = std::prev(costs.end());
            }
            found->second.push_back(cost);
        };
        for (const QChar letter : text) {
            const Cost cost = untilPainted([&] { typeCharacter(field, letter); }, listed);
            record(field->text(), cost);
        }
        while (!field->text().isEmpty()) {
            const Cost cost = untilPainted([&] { keyClick(field, Qt::Key_Backspace); }, listed);
            record(field->text().isEmpty() ? QStringLiteral("(emptied)") : field->text(), cost);
        }
        settle();
    }

    void searching() {
        // The list alone, nothing shown beside it.
        page_.notebookList()->clearSelection();
        settle();
        QLineEdit* field = window_.searchField()->lineEdit();
        field->setFocus(Qt::OtherFocusReason);
        settle();
        std::vector<std::pair<QString, std::vector<Cost>>> costs;
        for (int round = 0; round < searchRounds; ++round) {
            // "ns42" only in rows (notebooks 42 and 420-429); "zq" nowhere, so that every row
            // is read; "Notebook 7" in names.
            typeSearch(QStringLiteral("ns42"), costs);
            typeSearch(QStringLiteral("zq"), costs);
            typeSearch(QStringLiteral("Notebook 7"), costs);
        }
        for (const auto& [shown, cases] : costs) {
            report("a search keystroke leaving \"" + shown.toStdString() + "\"", cases, 150);
        }
        std::printf("(search over %d notebooks)\n", page_.model().rowCount());
    }

    std::vector<std::string> parts_;
    MainWindow& window_;
    NotebooksPage& page_;
    std::shared_ptr<Notebook> big_;
};

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path database = bench::requiredEnvironment(program, "KORVANE_BENCH_DB");
    const std::filesystem::path work = bench::requiredEnvironment(program, "KORVANE_BENCH_WORK");
    bench::prepareContainer(work, database, "notebooks");
    const std::filesystem::path store = copyOfBenchStore(work);

    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const std::vector<std::string> parts(argv + 1, argv + argc);
    int noArguments = 1;
    TimedApplication application(noArguments, argv);
    bench::NotebooksBenchWindow bench(program, store);
    NotebooksBench(bench.notebooks(), bench.window(), parts).run();
    return 0;
}
