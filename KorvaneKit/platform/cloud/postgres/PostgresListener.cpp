/*
 * Keeps one LISTEN connection open on a thread of its own and turns its notifications into calls
 * of the signal callback. The constructor starts run() and blocks on a promise until the first
 * attempt to listen has either succeeded or failed. run() loops forever: it connects, listens, and
 * waits in waitFor() on both the connection's socket and an eventfd. Writing to that eventfd from
 * the destructor makes every wait return false, which ends the thread. Lost or failed connections
 * are retried with a doubling delay, and the problem is reported through SharedProblems so that it
 * is logged at notice level once.
 */
#include "KorvaneKit/platform/cloud/postgres/PostgresListener.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/cloud/SharedProblems.h"
#include "KorvaneKit/platform/cloud/postgres/PostgresConnection.h"

namespace korvane::cloud {
namespace {

const Logger& log() {
    static const Logger logger(Logger::korvaneSubsystem(), "PostgresStore");
    return logger;
}

// The delay starts at 1 s and doubles after each failure (1, 2, 4, ... 32 s), then stays at the 60
// s cap.
constexpr int firstRetryMilliseconds = 1'000;
constexpr int lastRetryMilliseconds = 60'000;

}  // namespace

PostgresListener::PostgresListener(PostgresAddress address, std::string channel,
                                   std::function<void()> signal)
    : address_(std::move(address)),
      channel_(std::move(channel)),
      signal_(std::move(signal)),
      stop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // The future is taken before the thread starts, so the thread's set_value always has a waiter.
    // wait() returns whether the first connection succeeded or threw.
    auto attempted = firstAttempt_.get_future();
    thread_ = std::thread([this] { run(); });
    attempted.wait();
}

PostgresListener::~PostgresListener() {
    const uint64_t one = 1;
    // Writing 1 makes the eventfd readable. Every later waitFor() then returns false, and run()
    // returns at its next wait. The thread can therefore be joined even when it is blocked on the
    // socket.
    [[maybe_unused]] const auto written = ::write(stop_.get(), &one, sizeof one);
    thread_.join();
    // Runs after the join, so run() can no longer report a problem for this listener and overwrite
    // the empty entry.
    SharedProblems::note(this, "");
}

bool PostgresListener::waitFor(int fd, int timeoutMilliseconds) const {
    std::array<pollfd, 2> fds{pollfd{stop_.get(), POLLIN, 0}, pollfd{fd, POLLIN, 0}};
    // With fd -1 only the stop eventfd is polled, which turns the call into a sleep that stopping
    // can cut short.
    const nfds_t count = fd >= 0 ? 2 : 1;
    while (::poll(fds.data(), count, timeoutMilliseconds) < 0 && errno == EINTR) {
    }
    // A timeout or a readable socket both leave the stop entry's revents at 0, so the result is
    // true unless stop was signalled.
    return (fds[0].revents & POLLIN) == 0;
}

void PostgresListener::run() {
    int retry = firstRetryMilliseconds;
    bool lostOnce = false;
    bool attempted = false;
    const auto firstAttemptEnded = [&] {
        // std::exchange ensures set_value runs only once, since a second call on the promise would
        // throw.
        if (!std::exchange(attempted, true)) {
            firstAttempt_.set_value();
        }
    };
    while (true) {
        std::unique_ptr<PostgresConnection> connection;
        try {
            connection = std::make_unique<PostgresConnection>(address_);
            connection->execute("LISTEN " + channel_);
        } catch (const CloudError& error) {
            firstAttemptEnded();
            // Once while the server is out of reach, however many tries and listeners.
            const bool first = SharedProblems::note(this, error.what());
            log().log(first ? LogLevel::notice : LogLevel::debug,
                      "Cannot listen for changes, trying again in {} s: {}",
                      {Public(std::to_string(retry / 1000)), Public(error.what())});
            if (!waitFor(-1, retry)) {
                return;
            }
            retry = std::min(retry * 2, lastRetryMilliseconds);
            // Makes the next successful LISTEN call signal_, so that changes committed while
            // nobody listened are fetched.
            lostOnce = true;
            continue;
        }
        firstAttemptEnded();
        SharedProblems::note(this, "");
        retry = firstRetryMilliseconds;
        if (lostOnce) {
            // Whatever was committed while no one listened is fetched now.
            signal_();
        }
        PGconn* handle = connection->handle();
        while (true) {
            if (!waitFor(PQsocket(handle), -1)) {
                return;
            }
            // A zero return means reading from the socket failed, and the outer loop reconnects.
            if (PQconsumeInput(handle) == 0) {
                break;
            }
            bool notified = false;
            // Every pending notification is drained and its payload ignored. Several notifications
            // therefore collapse into one signal.
            while (PGnotify* notify = PQnotifies(handle)) {
                notified = true;
                PQfreemem(notify);
            }
            if (notified) {
                signal_();
            }
            if (PQstatus(handle) != CONNECTION_OK) {
                break;
            }
        }
        // Once however many listeners of the process (each engine has one) lost theirs.
        const bool first = SharedProblems::note(this, "lost the connection that listens");
        log().log(first ? LogLevel::notice : LogLevel::debug,
                  "Lost the connection that listens for changes", {});
        lostOnce = true;
        if (!waitFor(-1, retry)) {
            return;
        }
        retry = std::min(retry * 2, lastRetryMilliseconds);
    }
}

}  // namespace korvane::cloud
