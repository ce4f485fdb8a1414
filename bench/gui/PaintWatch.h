#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <functional>

#include "bench/gui/BenchFigures.h"

namespace korvane::bench {

// Notes a paint of the objects it filters.
class PaintWatch final : public QObject {
  public:
    bool painted = false;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        painted |= event->type() == QEvent::Paint;
        return QObject::eventFilter(watched, event);
    }
};

// Milliseconds from `act` to the next paint of `widget` (waiting 10 s at most).
inline double untilPainted(QWidget& widget, const std::function<void()>& act) {
    PaintWatch watch;
    widget.installEventFilter(&watch);
    QElapsedTimer timer;
    timer.start();
    act();
    while (!watch.painted && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double elapsed = elapsedMs(timer);
    widget.removeEventFilter(&watch);
    return elapsed;
}

}  // namespace korvane::bench
