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
//
// Writes that may wait minutes for another program's write lock (an import holds it that
// long) run apart, on a second connection to the same file with a thread of its own, so that
// the jobs above go on answering meanwhile.
class ServiceThread {
  public:
    // How the worker thread shares the processors with the GUI thread. A background one gives
    // way to it: statements that keep every core busy for seconds (the statistics) would
    // otherwise leave the GUI thread waiting for a core each time it has a result to show.
    enum class Priority { normal, background };

    // Starts the worker thread. The QCoreApplication must exist already: the thread runs a Qt
    // event loop.
    explicit ServiceThread(std::unique_ptr<DataService> service,
                           Priority priority = Priority::normal);
    // Stops taking jobs, lets the running ones end and joins the threads (before the services
    // go); results not yet delivered are dropped. A write apart that still waits for the
    // write lock gives up at once, so its transaction never begins.
    ~ServiceThread();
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

    // Like run(), for a write that may wait long for another program's write lock: runs on
    // the connection and thread of writes apart (opened at the first), one at a time in the
    // order given, but in no order with the jobs of run(). A failure to open that connection
    // is the job's. An in-memory database has no second connection: the job then runs as
    // run() does.
    template <typename T>
    void runApart(QObject* receiver, std::stop_token stop,
                  std::function<T(DataService&, std::stop_token)> job,
                  std::function<void(JobResult<T>)> done) {
        if (service_->database().inMemory()) {
            run<T>(receiver, std::move(stop), std::move(job), std::move(done));
            return;
        }
        if (!apartJobs_) {
            apartJobs_ = std::make_unique<JobThread>("DataServiceApart", "data service");
        }
        apartJobs_->run<T>(
            receiver, std::move(stop),
            [this, job = std::move(job)](std::stop_token token, const JobThread::Report&) {
                return job(apartService(), std::move(token));
            },
            std::move(done));
    }

    // Ends, now and from then on, the waits of both connections for another program's lock: a
    // job that waits for one fails busy at once, and so does every later job that meets one.
    // For a quit the user chose not to wait for. Call on the GUI thread.
    void stopWaitingForLocks();

    // The service, for work that must run at once on the calling thread (start-up, tests).
    DataService& service() { return *service_; }

  private:
    // The service of the writes apart; opens it on first use. Only on their thread.
    DataService& apartService();

    std::unique_ptr<DataService> service_;
    // Ends the waits of the writes apart for a lock.
    std::stop_source stopApartWaits_;
    std::unique_ptr<DataService> apartService_;
    // Declared after the services, so that the threads end before the services go.
    JobThread jobs_;
    std::unique_ptr<JobThread> apartJobs_;
};

}  // namespace korvane
