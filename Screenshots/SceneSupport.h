#pragma once

// What several scene lists need: waiting for results that arrive through the event loop, a
// message box pictured as the window it opens in, and the History window of a first start.

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Screenshots/Scenes.h"

namespace korvane {
class HistoryStore;
class SearchViewModel;
}  // namespace korvane

namespace korvane::screenshots {

// Why a scene cannot be pictured: what it waits for never came.
class SceneError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Lets results posted to the event loop arrive until `condition` holds. What a scene shows
// never depends on how long it took: a scene waits for the state it pictures, however busy
// the machine. The bound only ends a scene that hangs, as a failure of the render, never as a
// picture of whatever had arrived by then.
template <typename Condition>
void settle(Condition condition) {
    const QDeadlineTimer bound(std::chrono::minutes(5));
    // Another thread may make `condition` hold without posting to this one: the loop wakes
    // now and then to look again, and otherwise sleeps, leaving the processor to that thread.
    QTimer look;
    look.start(5);
    while (!condition()) {
        if (bound.hasExpired()) {
            throw SceneError("waited five minutes for what the scene shows");
        }
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    QApplication::processEvents();
}

// Waits until every job given to `thread` so far has run and its result has arrived: jobs run
// in the order given, and their results come back in that order.
void drain(ServiceThread& thread);

// One stored command of a SceneDatabase, run by ada on studio in session s1.
struct SceneRow {
    std::string command;
    // Seconds before the fixture's clock.
    int64_t age = 0;
    std::string pwd = "/home/ada";
};

// A database of the scene's own, so that deleting or storing an expression never changes the
// fixture that the other scenes show. Made a child of the widget that reads it, it goes after
// that widget's models.
class SceneDatabase : public QObject {
  public:
    // `rows` stored before `now`; `expression`, when not empty, as the exclusion expression.
    SceneDatabase(const std::vector<SceneRow>& rows, const std::string& expression,
                  std::chrono::system_clock::time_point now);
    ~SceneDatabase() override;

    ServiceThread& thread() { return *thread_; }

  private:
    QTemporaryDir folder_;
    std::unique_ptr<ServiceThread> thread_;
};

// A dialog as the window it opens in, laid into a page of the scene's size (a message box
// otherwise sizes itself).
std::unique_ptr<QWidget> dialogPage(std::unique_ptr<QMessageBox> box);

// History's choices as a first start leaves them, with the inspector column shown; every
// History scene starts from them, whichever scenes ran before.
void resetHistoryChoices(UserDefaults& defaults);
// A main window over the fixture on History with the inspector column and those choices.
std::unique_ptr<QWidget> historyWindow(SceneContext& context);
// A page with the History pane over `store` and those choices (the inspector column only
// with `inspector`), and the pane's model, which the page owns so that it outlives the pane.
std::pair<std::unique_ptr<QWidget>, SearchViewModel*> historyPanePage(SceneContext& context,
                                                                      HistoryStore& store,
                                                                      bool inspector = true);

}  // namespace korvane::screenshots
