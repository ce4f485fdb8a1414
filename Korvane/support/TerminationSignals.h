#pragma once

#include <signal.h>

#include <QObject>
#include <QSocketNotifier>
#include <array>
#include <functional>
#include <memory>

#include "KorvaneKit/platform/FileDescriptor.h"

namespace korvane {

// Turns SIGTERM, SIGHUP and SIGINT (the session ending at logout, the terminal closing,
// Ctrl+C) into a call on this object's thread, so that the application ends through its
// normal quit and writes what it has not saved yet. The handler only writes a byte to a pipe
// that a QSocketNotifier watches. Signals are caught, not blocked: programs the application
// starts (the agent, the browser) inherit no blocked signals, and a signal taken by any
// thread still arrives. A signal that was ignored when the handler was installed (nohup)
// stays ignored. After the first signal the former handling is back, so that a second one
// ends a quit that hangs; a quit the user cancelled calls watchAgain(), so that the next
// signal (a second logout) quits as the first did, warning before changes are lost, instead
// of ending the program at once. One instance at a time.
class TerminationSignals final : public QObject {
    Q_OBJECT

  public:
    // Installs the handler; `received` runs once, on the first of the signals. Throws
    // std::system_error when the pipe cannot be made, std::logic_error when another
    // instance is installed.
    explicit TerminationSignals(std::function<void()> received, QObject* parent = nullptr);
    // Restores the handling the signals had before.
    ~TerminationSignals() override;

    // Catches the signals again, as before the first one arrived: the quit it started was
    // cancelled. The next signal runs the call again.
    void watchAgain();

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

  private:
    void install();
    void arrived();
    void restore();

    static constexpr std::array<int, 3> caught{SIGTERM, SIGHUP, SIGINT};

    std::function<void()> received_;
    FileDescriptor readEnd_;
    FileDescriptor writeEnd_;
    std::array<struct sigaction, caught.size()> previous_{};
    std::array<bool, caught.size()> installed_{};
    // Declared after the pipe, so that it goes before the descriptor it watches closes.
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace korvane
