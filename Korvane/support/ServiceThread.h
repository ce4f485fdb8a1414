#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

#include "KorvaneKit/storage/DataService.h"

namespace korvane {

// The outcome of one job: its value, or the exception it threw.
template <typename T>
struct JobResult {
    std::optional<T> value;
    std::exception_ptr error;

    bool ok() const { return value.has_value(); }
    // The error's text (what()), empty for a success.
    std::string errorText() const;
};

// Whether `error` is the CancellationError of a job that was stopped: nothing to report.
bool isCancellation(const std::exception_ptr& error);

// One DataService on a worker thread of its own, so that the GUI thread never waits on
// SQLite. Jobs run one at a time in the order they were given; each result comes back to the
// GUI thread as a queued call bound to a receiver: when the receiver is gone by then (its
// window closed), the result is dropped. A job should pass its stop token to the queries it
// runs so that a receiver that goes away stops them.
class ServiceThread {
  public:
    // Starts the worker thread. The QCoreApplication must exist already: the thread runs a Qt
    // event loop.
    explicit ServiceThread(std::unique_ptr<DataService> service);
    // Stops taking jobs, lets the running one end and joins the thread; results not yet
    // delivered are dropped.
    ~ServiceThread();
    ServiceThread(const ServiceThread&) = delete;
    ServiceThread& operator=(const ServiceThread&) = delete;

    // Runs `job` on the worker thread, then `done` on the GUI thread if `receiver` still
    // exists. Call on the GUI thread.
    template <typename T>
    void run(QObject* receiver, std::stop_token stop,
             std::function<T(DataService&, std::stop_token)> job,
             std::function<void(JobResult<T>)> done) {
        auto target = std::make_shared<QPointer<QObject>>(receiver);
        post([this, stop, job = std::move(job), done = std::move(done), target]() mutable {
            auto result = std::make_shared<JobResult<T>>();
            if (stop.stop_requested()) {
                return;
            }
            try {
                result->value.emplace(job(*service_, stop));
            } catch (...) {
                result->error = std::current_exception();
            }
            deliver([done = std::move(done), target, result] {
                // Read only here, on the GUI thread, where the receiver lives and dies.
                if (!target->isNull()) {
                    done(std::move(*result));
                }
            });
        });
    }

    // The service, for work that must run at once on the calling thread (start-up, tests).
    DataService& service() { return *service_; }

  private:
    void post(std::function<void()> work);
    void deliver(std::function<void()> callback);

    std::unique_ptr<DataService> service_;
    QThread thread_;
    std::unique_ptr<QObject> worker_;      // lives on thread_
    std::unique_ptr<QObject> dispatcher_;  // lives on the GUI thread
};

template <typename T>
std::string JobResult<T>::errorText() const {
    if (!error) {
        return {};
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace korvane
