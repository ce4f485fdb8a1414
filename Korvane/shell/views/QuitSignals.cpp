/*
 * Routes termination signals to the application windows while they are attached and to
 * `beforeWindows_` otherwise. A quit the user cancels re-arms the signals through `watchAgain`,
 * and destroying the windows detaches them on its own.
 */
#include "Korvane/shell/views/QuitSignals.h"

#include <QObject>
#include <utility>

namespace korvane {

QuitSignals::QuitSignals(std::function<void()> beforeWindows)
    : beforeWindows_(std::move(beforeWindows)), signals_([this] { received(); }) {}

QuitSignals::~QuitSignals() {
    detach();
}

void QuitSignals::attach(ApplicationWindows& windows) {
    // Drops any earlier windows' connections, so a second attach never leaves two sets.
    detach();
    windows_ = &windows;
    cancelled_ = QObject::connect(&windows, &ApplicationWindows::quitCancelled, &signals_,
                                  &TerminationSignals::watchAgain);
    // With `signals_` as context, this connection ends with it; after the windows go, a signal
    // falls back to `beforeWindows_`.
    gone_ = QObject::connect(&windows, &QObject::destroyed, &signals_, [this] {
        windows_ = nullptr;
        QObject::disconnect(cancelled_);
    });
}

void QuitSignals::detach() {
    QObject::disconnect(cancelled_);
    QObject::disconnect(gone_);
    windows_ = nullptr;
}

void QuitSignals::received() {
    if (windows_ != nullptr) {
        windows_->quit();
        return;
    }
    if (beforeWindows_) {
        beforeWindows_();
    }
}

}  // namespace korvane
