/*
 * Turns termination signals into a Qt call through a self-pipe. onSignal writes a byte to the
 * write end held in signalPipe, and the QSocketNotifier on the read end then calls arrived() on
 * this object's thread. arrived() drains the pipe, stops watching and puts back the former
 * handlers before it runs the callback. install() and restore() keep installed_ and previous_ in
 * step for each signal.
 */
#include "Korvane/support/TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace korvane {
namespace {

// The pipe's write end for the handler; -1 while no instance is installed. A lock-free
// atomic int is safe to read in a signal handler.
std::atomic<int> signalPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void onSignal(int) {
    // The write below may change errno under the code that the signal interrupted, so errno is put
    // back before returning.
    const int saved = errno;
    const int descriptor = signalPipe.load();
    if (descriptor >= 0) {
        const char byte = 1;
        // A full pipe already holds a wake-up: the lost byte changes nothing.
        [[maybe_unused]] const ssize_t written = ::write(descriptor, &byte, 1);
    }
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> received, QObject* parent)
    : QObject(parent), received_(std::move(received)) {
    int ends[2];
    // Non-blocking, so the handler never waits on a full pipe and the drain loop in arrived()
    // stops once the pipe is empty.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot watch the quit signals");
    }
    readEnd_.reset(ends[0]);
    writeEnd_.reset(ends[1]);
    int none = -1;
    if (!signalPipe.compare_exchange_strong(none, writeEnd_.get())) {
        throw std::logic_error("the quit signals are watched already");
    }
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_.get(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::arrived);
    install();
}

void TerminationSignals::install() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < caught.size(); ++i) {
        // installed_ is tested first so that, when watchAgain() installs a second time, previous_
        // is not overwritten with this object's own handler.
        if (installed_[i] || ::sigaction(caught[i], nullptr, &previous_[i]) != 0 ||
            previous_[i].sa_handler == SIG_IGN) {
            continue;
        }
        installed_[i] = ::sigaction(caught[i], &action, nullptr) == 0;
    }
}

void TerminationSignals::watchAgain() {
    install();
    notifier_->setEnabled(true);
}

TerminationSignals::~TerminationSignals() {
    restore();
    signalPipe.store(-1);
}

void TerminationSignals::restore() {
    for (size_t i = 0; i < caught.size(); ++i) {
        if (installed_[i]) {
            ::sigaction(caught[i], &previous_[i], nullptr);
            installed_[i] = false;
        }
    }
}

void TerminationSignals::arrived() {
    char buffer[64];
    // Several signals may have queued bytes; this one call reads them all and runs the callback
    // once.
    while (::read(readEnd_.get(), buffer, sizeof buffer) > 0) {
    }
    notifier_->setEnabled(false);
    restore();
    if (received_) {
        received_();
    }
}

}  // namespace korvane
