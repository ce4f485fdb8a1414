#include "Screenshots/InstantAnimations.h"

#include <QAbstractAnimation>
#include <QAnimationDriver>
#include <QApplication>
#include <QBasicTimer>
#include <QTimerEvent>
#include <QWidget>

namespace korvane::screenshots {

namespace {

// Steps as often as Qt's own driver, but each step moves the animations' time an hour on,
// longer than any animation of the application lasts.
class InstantAnimationDriver final : public QAnimationDriver {
  public:
    using QAnimationDriver::QAnimationDriver;

    qint64 elapsed() const override { return elapsed_; }

    void advance() override {
        elapsed_ += stepMilliseconds;
        QAnimationDriver::advance();
    }

  protected:
    void start() override {
        elapsed_ = 0;
        steps_.start(stepIntervalMilliseconds, this);
        QAnimationDriver::start();
    }

    void stop() override {
        steps_.stop();
        QAnimationDriver::stop();
    }

    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() == steps_.timerId()) {
            advance();
        } else {
            QAnimationDriver::timerEvent(event);
        }
    }

  private:
    static constexpr qint64 stepMilliseconds = 3'600'000;
    static constexpr int stepIntervalMilliseconds = 16;
    qint64 elapsed_ = 0;
    QBasicTimer steps_;
};

InstantAnimationDriver* installed = nullptr;

// An animation with no end (a busy bar's moving stripes) cannot be finished: it is shown at its
// start, so that the time the scene took does not pick its step. A style parents its animations
// to the widget they move, so looking under the windows finds every one.
void showEndlessAnimationsAtTheirStart() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        for (QAbstractAnimation* animation : window->findChildren<QAbstractAnimation*>()) {
            if (animation->state() == QAbstractAnimation::Running &&
                animation->totalDuration() < 0) {
                animation->setCurrentTime(0);
            }
        }
    }
}

}  // namespace

void makeAnimationsInstant() {
    if (installed == nullptr) {
        // The application owns it; it uninstalls itself as the application goes.
        installed = new InstantAnimationDriver(qApp);
        installed->install();
    }
}

void finishAnimations() {
    // An animation's end may start another (a fade after a slide): a few steps end those too.
    constexpr int chainedAnimations = 8;
    for (int step = 0; installed != nullptr && installed->isRunning() && step < chainedAnimations;
         ++step) {
        installed->advance();
        QApplication::processEvents();
    }
    QApplication::processEvents();
    showEndlessAnimationsAtTheirStart();
}

}  // namespace korvane::screenshots
