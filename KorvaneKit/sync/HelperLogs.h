#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "KorvaneKit/platform/Env.h"
#include "KorvaneKit/support/Date.h"

namespace korvane {

// The exchange through which the application asks the background agent for the agent's own
// log lines. The application writes a request file into the database folder and posts
// ProcessNotification::exportHelperLogs(); the agent answers with an answer file beside it and
// posts ProcessNotification::helperLogsWritten(). Both files are written to a temporary file
// and renamed into place, and read without following symbolic links.
//
//   "helper-logs-request.json": {"identifier":"<UUID>","includeSystemLogs":false,"since":0}
//   "helper-logs.log":          "request <UUID>\n" followed by LogWriter lines
//
// The identifier ties an answer to its request: an answer that arrives late for an earlier,
// timed-out request is never taken as the answer to the current one.
namespace HelperLogs {

// The agent's bundle identifier (the application's followed by "Background").
const std::string& helperBundleIdentifier();

// One request for the agent's logs.
struct Request {
    // The earliest entries wanted; none for every entry.
    std::optional<Date> since;
    // Entries of every subsystem of the agent, not only the agent's own.
    bool includeSystemLogs = false;
    // A fresh UUID per request, repeated at the head of its answer.
    std::string identifier;

    // Compact JSON: "since" as seconds since 2001-01-01 00:00:00 UTC (left out when absent),
    // "includeSystemLogs", "identifier".
    std::string encoded() const;
    // The request in `json`, or nothing when it is not one: "includeSystemLogs" (boolean)
    // and "identifier" (text) are required, "since" (number) is optional.
    static std::optional<Request> decoded(std::string_view json);

    bool operator==(const Request&) const = default;
};

// Asks the agent for its log lines (posting through `env`'s notifier) and waits up to
// `timeout`, as `env` lets time pass, for the answer. Returns the lines (invalid UTF-8
// replaced), or nothing: at once when the agent is not running (no file is touched), when the
// request cannot be written, when the answer does not come in time, or when the announced
// answer cannot be read. Never throws. Both files are removed before it returns. Requests of
// one process are answered one at a time: a call made while another is waiting waits for it
// first.
std::optional<std::string> fetch(std::optional<Date> since, bool includeSystemLogs,
                                 Env::Duration timeout, Env& env = Env::defaultEnv());

// The agent's side: reads the request file, writes the answer file and then posts
// ProcessNotification::helperLogsWritten() through `env`'s notifier. Posts nothing when the
// request cannot be read or the answer cannot be written completely (the asker then times
// out). Never throws; failures are logged. Leaves both files in place for the asker to remove.
void answerRequest(Env& env = Env::defaultEnv()) noexcept;

}  // namespace HelperLogs
}  // namespace korvane
