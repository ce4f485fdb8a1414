/*
 * Builds the signal names by appending a fixed suffix to the group container identifier, each
 * computed once on first use and kept in a function-local static, and turns a registration for a
 * name into a Stream. The registration's callback and the consumer share one State under its
 * mutex. The callback sets pending and wakes waiters unless the stream is finished, and next()
 * consumes pending, so any burst of posts collapses into one event. finish() marks the state
 * finished before it cancels the registration, so a late delivery changes nothing.
 */
#include "KorvaneKit/platform/ProcessNotification.h"

#include "KorvaneKit/Configuration.h"

namespace korvane::ProcessNotification {
namespace {

std::string groupName(std::string_view suffix) {
    return std::string(configuration::groupContainerIdentifier) + std::string(suffix);
}

}  // namespace

const std::string& historyChanged() {
    static const std::string name = groupName(".history.changed");
    return name;
}

const std::string& historyDeletionsFetched() {
    static const std::string name = groupName(".history.deletionsfetched");
    return name;
}

const std::string& exportHelperLogs() {
    static const std::string name = groupName(".logs.export");
    return name;
}

const std::string& helperLogsWritten() {
    static const std::string name = groupName(".logs.written");
    return name;
}

const std::string& notebooksChanged() {
    static const std::string name = groupName(".notebooks.changed");
    return name;
}

const std::string& notebooksFetched() {
    static const std::string name = groupName(".notebooks.fetched");
    return name;
}

const std::string& widgetReload() {
    static const std::string name = groupName(".widget.reload");
    return name;
}

void post(std::string_view name) noexcept {
    notify::post(name);
}

Stream::Stream() : state_(std::make_shared<State>()) {}

bool Stream::next(std::stop_token stop) {
    std::unique_lock lock(state_->mutex);
    // The wait also returns once `stop` is requested, with neither flag set.
    state_->changed.wait(lock, stop, [&] { return state_->pending || state_->finished; });
    if (state_->pending && !state_->finished) {
        state_->pending = false;
        return true;
    }
    // Reached either because the stream already ended or because `stop` was requested while
    // nothing was pending.
    if (!state_->finished) {
        // Asked to stop: the consumer is gone, so is the registration.
        lock.unlock();
        finish();
    }
    return false;
}

void Stream::finish() {
    {
        std::lock_guard lock(state_->mutex);
        state_->finished = true;
        state_->pending = false;
    }
    // Wakes any waiter after the unlock, so it does not wake only to block on the mutex.
    state_->changed.notify_all();
    if (registration_) {
        registration_->cancel();
    }
}

bool Stream::isFinished() const {
    std::lock_guard lock(state_->mutex);
    return state_->finished;
}

Stream notifications(std::string_view name) {
    Stream stream;
    try {
        // The callback keeps its own shared reference to the state, so it never depends on the
        // Stream object, which is returned by value and may move.
        stream.registration_.emplace(std::string(name), [state = stream.state_] {
            {
                std::lock_guard lock(state->mutex);
                // A delivery that arrives after finish() is dropped, so a later next() keeps
                // returning false.
                if (state->finished) {
                    return;
                }
                state->pending = true;
            }
            state->changed.notify_all();
        });
    } catch (const NotifyError&) {
        // A failed emplace leaves registration_ empty, so finish() only marks the stream ended and
        // cancels nothing.
        stream.finish();
    }
    return stream;
}

}  // namespace korvane::ProcessNotification
