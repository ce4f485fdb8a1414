#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <stop_token>
#include <utility>

#include "Korvane/support/JobThread.h"

namespace korvane {

// A thread of its own for work that is neither the window's nor the database's: matching
// regular expressions over many texts, say, so that neither the GUI thread nor the data
// service's worker waits for it. Jobs run one at a time in the order they were given; their
// results and reports come back to the GUI thread as queued calls bound to a receiver and are
// dropped when the receiver is gone by then.
class WorkerThread {
  public:
    // Posts a call to the GUI thread, run there while the job's receiver exists.
    using Report = JobThread::Report;

    // Starts the thread; the QCoreApplication must exist already.
    explicit WorkerThread(const QString& name);
    // Lets the running job end (the owner stops it first through its token) and joins the
    // thread; jobs not yet started, results and reports not yet delivered are dropped.
    ~WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Runs `job` on the thread unless `stop` was requested by then, then `done` on the GUI
    // thread if `receiver` still exists. `job` may hand calls to the GUI thread through its
    // Report argument. Call on the GUI thread.
    template <typename T>
    void run(QObject* receiver, std::stop_token stop,
             std::function<T(std::stop_token, const Report&)> job,
             std::function<void(JobResult<T>)> done) {
        jobs_.run<T>(receiver, std::move(stop), std::move(job), std::move(done));
    }

  private:
    JobThread jobs_;
};

}  // namespace korvane
