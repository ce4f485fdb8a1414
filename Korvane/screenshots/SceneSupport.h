#pragma once

// What several scene lists need: waiting for results that arrive through the event loop, and
// a message box pictured as the window it opens in.

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QWidget>
#include <memory>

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

}  // namespace korvane::screenshots
