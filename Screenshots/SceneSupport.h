#pragma once

// What several scene lists need: waiting for results that arrive through the event loop, a
// message box pictured as the window it opens in, and the History window of a first start.

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QWidget>
#include <memory>
#include <utility>

#include "Screenshots/Scenes.h"

namespace korvane {
class HistoryStore;
class SearchViewModel;
}  // namespace korvane

namespace korvane::screenshots {

// Lets results posted to the event loop arrive until `condition` holds (at most `limitMs`).
template <typename Condition>
void settle(Condition condition, qint64 limitMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < limitMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QApplication::processEvents();
}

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
