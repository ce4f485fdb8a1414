#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <stop_token>
#include <utility>

#include "Korvane/support/JobThread.h"
#include "KorvaneKit/storage/DataService.h"

namespace korvane {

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
    // Stops taking jobs, lets the running one end and joins the thread (before the service
    // goes); results not yet delivered are dropped.
    ~ServiceThread() = default;
    ServiceThread(const ServiceThread&) = delete;
    ServiceThread& operator=(const ServiceThread&) = delete;

    // Runs `job` on the worker thread, then `done` on the GUI thread if `receiver` still
    // exists. Call on the GUI thread.
    template <typename T>
    void run(QObject* receiver, std::stop_token stop,
             std::function<T(DataService&, std::stop_token)> job,
             std::function<void(JobResult<T>)> done) {
        jobs_.run<T>(
            receiver, std::move(stop),
            [this, job = std::move(job)](std::stop_token token, const JobThread::Report&) {
                return job(*service_, std::move(token));
            },
            std::move(done));
    }

    // The service, for work that must run at once on the calling thread (start-up, tests).
    DataService& service() { return *service_; }

  private:
    std::unique_ptr<DataService> service_;
    // Declared after the service, so that the thread ends before the service goes.
    JobThread jobs_;
};

}  // namespace korvane
