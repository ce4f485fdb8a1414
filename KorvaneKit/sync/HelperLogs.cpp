/*
 * Runs both sides of the file exchange through which the application gets the agent's log lines.
 * fetch() removes any old answer, subscribes to helperLogsWritten, writes a request carrying a
 * fresh UUID, posts exportHelperLogs and waits while a timer thread bounds the wait.
 * answerRequest() on the agent reads that request and writes an answer headed by the same
 * identifier. readAnswer() accepts only an answer whose first line names the current request, and
 * a process-wide mutex serializes fetch() calls because both file names are fixed.
 */
#include "KorvaneKit/sync/HelperLogs.h"

#include <unistd.h>

#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "KorvaneKit/Configuration.h"
#include "KorvaneKit/platform/AtomicFile.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/platform/ProcessNotification.h"
#include "KorvaneKit/platform/RunningApplications.h"
#include "KorvaneKit/support/Utf8.h"
#include "KorvaneKit/support/Uuid.h"
#include "KorvaneKit/sync/LogWriter.h"

namespace korvane::HelperLogs {
namespace {

// 2001-01-01 00:00:00 UTC in seconds since 1970: the reference date of "since".
constexpr double referenceDateSince1970 = 978307200.0;

std::filesystem::path requestFile() {
    return paths::korvaneDataDirectoryFile("helper-logs-request", "json");
}

std::filesystem::path answerFile() {
    return paths::korvaneDataDirectoryFile("helper-logs", "log");
}

// The newline is part of the compared header, so "request AB\n" does not match a file starting
// "request ABC\n".
std::string answerHeader(const std::string& identifier) {
    return "request " + identifier + "\n";
}

void removeIgnoringFailure(const std::filesystem::path& file) {
    ::unlink(file.c_str());
}

// One exchange at a time per process: the file names are fixed.
std::mutex& exchangeMutex() {
    static std::mutex mutex;
    return mutex;
}

// What the answer file says about the request `identifier`.
enum class AnswerState { notYet, answered, unreadable };

// `lines` is set only for our own answer, without its header line. A read error ends the wait at
// once instead of waiting for another notification.
AnswerState readAnswer(const std::string& identifier, std::string& lines) {
    std::optional<std::string> content;
    try {
        content = readRegularFile(answerFile());
    } catch (const FileSystemError&) {
        return AnswerState::unreadable;
    }
    const std::string header = answerHeader(identifier);
    if (!content || !content->starts_with(header)) {
        // Missing, or the answer to another request: ours has not been announced yet.
        return AnswerState::notYet;
    }
    lines = repairingUtf8(std::string_view(*content).substr(header.size()));
    return AnswerState::answered;
}

// Waits for the answer to `identifier` until `timedOut` is requested or the stream ends.
std::optional<std::string> awaitAnswer(ProcessNotification::Stream& written,
                                       const std::string& identifier, std::stop_token timedOut) {
    std::string lines;
    // The file is reread only after each wake of the stream; once next() returns false (time-out
    // or end of stream) the wait gives up with nothing.
    while (written.next(timedOut)) {
        switch (readAnswer(identifier, lines)) {
            case AnswerState::answered:
                return lines;
            case AnswerState::unreadable:
                return std::nullopt;
            case AnswerState::notYet:
                // No file yet, or another request's answer: wait for the next notification.
                break;
        }
    }
    return std::nullopt;
}

}  // namespace

const std::string& helperBundleIdentifier() {
    static const std::string identifier = configuration::agentBundleIdentifier;
    return identifier;
}

std::string Request::encoded() const {
    nlohmann::json object = nlohmann::json::object();
    object["identifier"] = identifier;
    object["includeSystemLogs"] = includeSystemLogs;
    if (since) {
        // Seconds since 2001: a date 978307260 seconds after 1970 encodes as 60.
        const double seconds = secondsSince1970(*since) - referenceDateSince1970;
        // Whole seconds go out as an integer (60, not 60.0); below 9e15 the cast fits int64_t and
        // the double still holds the integer exactly (2^53 is about 9.007e15).
        if (std::trunc(seconds) == seconds && std::fabs(seconds) < 9.0e15) {
            object["since"] = static_cast<int64_t>(seconds);
        } else {
            object["since"] = seconds;
        }
    }
    return object.dump();
}

std::optional<Request> Request::decoded(std::string_view json) {
    // With exceptions off, bad JSON parses to a discarded value, which the is_object() check
    // rejects.
    const auto object = nlohmann::json::parse(json, nullptr, false);
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto include = object.find("includeSystemLogs");
    const auto identifier = object.find("identifier");
    if (include == object.end() || !include->is_boolean() || identifier == object.end() ||
        !identifier->is_string() || identifier->get<std::string>().empty()) {
        return std::nullopt;
    }
    Request request;
    request.includeSystemLogs = include->get<bool>();
    request.identifier = identifier->get<std::string>();
    // A null "since" counts as absent; any other non-number rejects the whole request.
    if (const auto since = object.find("since"); since != object.end() && !since->is_null()) {
        if (!since->is_number()) {
            return std::nullopt;
        }
        request.since = dateFromSecondsSince1970(since->get<double>() + referenceDateSince1970);
    }
    return request;
}

std::optional<std::string> fetch(std::optional<Date> since, bool includeSystemLogs,
                                 Env::Duration timeout, Env& env) {
    try {
        // Checked before taking the mutex or touching a file, so with no agent running the call
        // returns at once.
        if (!runningApplications::isRunning(helperBundleIdentifier())) {
            return std::nullopt;
        }
        // Held across the whole wait, so a second caller blocks until this exchange has cleaned
        // up.
        std::lock_guard exchange(exchangeMutex());
        const auto& log = Logger::application();
        try {
            // A throw from korvaneDataDirectory() ends the call before any file is removed or
            // written.
            paths::korvaneDataDirectory();
        } catch (const std::exception& error) {
            log.error("failed to ask the helper for its logs. {}", Public(error.what()));
            return std::nullopt;
        }
        removeIgnoringFailure(answerFile());
        // Subscribed before the request exists, so that a quick answer is not missed.
        auto written = ProcessNotification::notifications(ProcessNotification::helperLogsWritten());
        // Used on every path after subscribing: ends the subscription and removes both files.
        const auto cleanUp = [&] {
            written.finish();
            removeIgnoringFailure(answerFile());
            removeIgnoringFailure(requestFile());
        };

        const Request request{since, includeSystemLogs, Uuid::random().text()};
        try {
            // The request appears only on commit(), so the agent never reads half of one; the post
            // below follows the commit.
            AtomicFile file(requestFile());
            file.write(request.encoded());
            file.commit();
        } catch (const std::exception& error) {
            log.error("failed to ask the helper for its logs. {}", Public(error.what()));
            cleanUp();
            return std::nullopt;
        }
        env.notifier().post(ProcessNotification::exportHelperLogs());

        std::stop_source timedOut;
        std::optional<std::string> answer;
        {
            // The timer sleeps through `env` and then requests `timedOut`, which makes awaitAnswer
            // give up. Stopping the timer once awaitAnswer returns cuts its sleep short, and the
            // jthread joins at the block's end, before cleanUp() finishes `written`.
            std::jthread timer([&env, timeout, &timedOut](std::stop_token answered) {
                env.sleep(timeout, answered);
                timedOut.request_stop();
            });
            answer = awaitAnswer(written, request.identifier, timedOut.get_token());
            timer.request_stop();
        }
        if (!answer) {
            log.error("the helper did not answer with its logs");
        }
        cleanUp();
        return answer;
    } catch (...) {
        return std::nullopt;
    }
}

void answerRequest(Env& env) noexcept {
    try {
        const auto& log = Logger::application();
        std::optional<Request> request;
        try {
            // A missing file (nullopt) and an unreadable one both end as no request.
            if (const auto content = readRegularFile(requestFile())) {
                request = Request::decoded(*content);
            }
        } catch (const FileSystemError&) {
        }
        if (!request) {
            log.error("no readable request for the helper's logs");
            return;
        }
        std::optional<AtomicFile> answer;
        try {
            answer.emplace(answerFile());
        } catch (const FileSystemError&) {
            log.error("failed to create the helper's log file");
            return;
        }
        try {
            answer->write(answerHeader(request->identifier));
            // The header is written first so that it heads the answer; commit() runs only after
            // every line was written, so a failure commits no answer and posts nothing.
            LogWriter::write(answer->descriptor(), request->since, request->includeSystemLogs);
            answer->commit();
        } catch (const std::exception& error) {
            log.error("failed to write the helper's logs. {}", Public(error.what()));
            return;
        }
        // Posted after the commit, so the asker's reread finds the complete file.
        env.notifier().post(ProcessNotification::helperLogsWritten());
    } catch (...) {
        // The agent goes on: the asker runs into its time-out.
    }
}

}  // namespace korvane::HelperLogs
