#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "KorvaneKit/platform/Notify.h"

namespace korvane {

// The signals that the processes of the system send each other besides the shared database:
// bare names, the same in every process, without payload.
namespace ProcessNotification {

// Rows of the history table were deleted, every upload mark was cleared, or the tool stored
// new commands: the sync engine should look for local changes. (group + ".history.changed")
const std::string& historyChanged();
// The agent tombstoned history rows whose deletion it fetched from the cloud: the application
// should stop showing them where it keeps what it read before (the statistics).
// (group + ".history.deletionsfetched")
const std::string& historyDeletionsFetched();
// The application has written a log request file and asks the agent to answer it.
// (group + ".logs.export")
const std::string& exportHelperLogs();
// The agent has finished writing its answer file. (group + ".logs.written")
const std::string& helperLogsWritten();

// The application saved notebook changes: the agent should upload them.
// (group + ".notebooks.changed")
const std::string& notebooksChanged();
// The agent wrote changes fetched from the cloud into the notebook store: the application
// should reload it. (group + ".notebooks.fetched")
const std::string& notebooksFetched();

// The application's window stopped being active: the desktop widget should show what was
// recorded meanwhile. (group + ".widget.reload")
const std::string& widgetReload();

// Posts `name` once to every process that observes it. Never throws, never waits for a
// receiver, reports nothing; may be called from any thread.
void post(std::string_view name) noexcept;

// The events of one name, for a single consumer. At most one event waits: a burst of posts
// that arrives while the consumer is busy yields exactly one further event, never a backlog.
// Only posts made after notifications() returned are seen. Destroying the stream (or
// finishing it) ends the registration.
class Stream {
  public:
    // Waits for the next event. Returns true for an event; false when the stream has ended
    // (its registration was refused, or finish() was called) or when `stop` is requested, in
    // which case the stream is finished and its registration cancelled.
    bool next(std::stop_token stop = {});

    // Ends the stream: cancels the registration; a waiting or later next() returns false.
    // Called by the consumer (or its owner), not concurrently with another finish().
    void finish();

    bool isFinished() const;

  private:
    friend Stream notifications(std::string_view name);

    struct State {
        mutable std::mutex mutex;
        std::condition_variable_any changed;
        bool pending = false;
        bool finished = false;
    };

    Stream();

    std::shared_ptr<State> state_;
    // Destroyed before state_, so no delivery runs into a released state.
    std::optional<notify::Registration> registration_;
};

// Registers for `name` and returns its stream. A registration that is refused (invalid name,
// notification folder that cannot be created or watched) gives a stream that has already
// ended; nothing is logged.
Stream notifications(std::string_view name);

}  // namespace ProcessNotification
}  // namespace korvane
