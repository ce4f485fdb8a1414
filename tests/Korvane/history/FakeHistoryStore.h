/*
 * Test double for HistoryStore that does no work and only queues each search, data-version read
 * and command-runs request, so that a test decides when each one completes, how it completes and
 * in what order. The three request methods push onto searches, versionReads or runsRequests.
 * succeed and fail complete the oldest search, answerVersion the oldest version read, and
 * answerRuns the oldest runs request. Each completion builds a JobResult holding either a value or
 * an exception, and calls the stored callback only while the receiver QPointer is non-null. fail
 * and answerRuns turn a request whose stop was requested into a CancellationError. succeed and
 * answerVersion deliver what they are given.
 */
#pragma once

#include <QObject>
#include <QPointer>
#include <deque>
#include <stdexcept>

#include "Korvane/history/HistoryStore.h"
#include "KorvaneKit/storage/ApplicationError.h"

namespace korvane::testing {

// A store whose requests wait until the test releases them, in any order.
class FakeHistoryStore final : public HistoryStore {
  public:
    // One recorded searchHistory call. Its arguments are kept so tests can assert on them, and its
    // stop token, receiver and callback are kept so it can be completed later.
    struct Search {
        std::optional<std::string> text;
        HistorySearchFilters filters;
        bool readDataVersion;
        std::stop_token stop;
        QPointer<QObject> receiver;
        std::function<void(JobResult<HistoryPage>)> done;
    };
    struct VersionRead {
        std::stop_token stop;
        QPointer<QObject> receiver;
        std::function<void(JobResult<int64_t>)> done;
    };

    // Returns without calling done. The search stays pending until succeed or fail takes it from
    // the front of searches.
    void searchHistory(QObject* receiver, std::stop_token stop, std::optional<std::string> text,
                       HistorySearchFilters filters, bool readDataVersion,
                       std::function<void(JobResult<HistoryPage>)> done) override {
        searches.push_back(
            {std::move(text), filters, readDataVersion, stop, receiver, std::move(done)});
        // Counts every search ever started. searches, by contrast, shrinks as searches are
        // completed.
        ++searchCount;
    }
    struct RunsRequest {
        std::string id;
        std::string command;
        int64_t limit;
        std::stop_token stop;
        QPointer<QObject> receiver;
        std::function<void(JobResult<CommandRuns>)> done;
    };

    void dataVersion(QObject* receiver, std::stop_token stop,
                     std::function<void(JobResult<int64_t>)> done) override {
        versionReads.push_back({stop, receiver, std::move(done)});
    }
    void commandRuns(QObject* receiver, std::stop_token stop, std::string id, std::string command,
                     int64_t limit, std::function<void(JobResult<CommandRuns>)> done) override {
        runsRequests.push_back(
            {std::move(id), std::move(command), limit, stop, receiver, std::move(done)});
    }
    // Completes the oldest waiting runs request: with `runs`, or with a failure (a stopped
    // request: a cancellation).
    void answerRuns(std::optional<CommandRuns> runs,
                    const std::string& message = "disk I/O error") {
        // A runs request must be waiting: front() on an empty deque is undefined behaviour.
        RunsRequest request = std::move(runsRequests.front());
        runsRequests.pop_front();
        JobResult<CommandRuns> result;
        // A stopped request gets a cancellation even when the test passes runs.
        if (request.stop.stop_requested()) {
            result.error = std::make_exception_ptr(CancellationError());
        } else if (runs) {
            result.value = std::move(*runs);
        } else {
            result.error = std::make_exception_ptr(std::runtime_error(message));
        }
        // QPointer turns null once the receiver is destroyed, so a gone receiver is never called
        // back and the result is dropped.
        if (request.receiver) {
            request.done(std::move(result));
        }
    }

    // Completes the oldest waiting search with `page`.
    void succeed(HistoryPage page) {
        Search search = take();
        if (search.receiver) {
            // Completes with the page even if the search was stopped; of the two, only fail looks
            // at the stop token.
            search.done({std::move(page), nullptr});
        }
    }
    // Completes the oldest waiting search with a failure (a stopped one: a cancellation).
    void fail(const std::string& message = "disk I/O error") {
        Search search = take();
        JobResult<HistoryPage> result;
        result.error = search.stop.stop_requested()
                           ? std::make_exception_ptr(CancellationError())
                           : std::make_exception_ptr(std::runtime_error(message));
        if (search.receiver) {
            search.done(std::move(result));
        }
    }
    void answerVersion(std::optional<int64_t> version) {
        // A version read must be waiting. Its stop token is never consulted, so a stopped read
        // still receives the version or the failure.
        VersionRead read = std::move(versionReads.front());
        versionReads.pop_front();
        JobResult<int64_t> result;
        if (version) {
            result.value = *version;
        } else {
            result.error = std::make_exception_ptr(std::runtime_error("no version"));
        }
        if (read.receiver) {
            read.done(std::move(result));
        }
    }

    std::deque<Search> searches;
    std::deque<VersionRead> versionReads;
    std::deque<RunsRequest> runsRequests;
    int searchCount = 0;

  private:
    // Removes and returns the oldest search. It throws logic_error when none waits, so a test that
    // completes more searches than it started fails at once.
    Search take() {
        if (searches.empty()) {
            throw std::logic_error("no search waits");
        }
        Search search = std::move(searches.front());
        searches.pop_front();
        return search;
    }
};

}  // namespace korvane::testing
