#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

namespace korvane {

// The what() of the exception that `error` holds; "unknown error" for one of another type.
std::string exceptionText(const std::exception_ptr& error);

// The outcome of one job: its value, or the exception it threw.
template <typename T>
struct JobResult {
    std::optional<T> value;
    std::exception_ptr error;

    bool ok() const { return value.has_value(); }
    // The error's text (what()), empty for a success.
    std::string errorText() const;
};

// A thread with a Qt event loop that runs the calls posted to it one at a time, in order, and
// hands calls back to the GUI thread: what a ServiceThread and a WorkerThread run their jobs
// on.
class JobThread {
  public:
    // Posts a call to the GUI thread, run there while the job's receiver exists.
    using Report = std::function<void(std::function<void()>)>;

    // Starts the thread, named `name`. The QCoreApplication must exist already: without it
    // the thread's event loop would not run, and no job would. Throws std::logic_error saying
    // that a `kind` thread needs it.
    JobThread(const QString& name, const char* kind);
    // Lets the running call end and joins the thread; calls not yet run on either side are
    // dropped.
    ~JobThread();
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    // Queues `work` on the thread.
    void post(std::function<void()> work);
    // Queues `callback` on the GUI thread.
    void deliver(std::function<void()> callback);

    // Runs `job` on the thread unless `stop` was requested by then, then `done` on the GUI
    // thread if `receiver` still exists. `job` may hand calls to the GUI thread through its
    // Report argument. Call on the GUI thread.
    template <typename T>
    void run(QObject* receiver, std::stop_token stop,
             std::function<T(std::stop_token, const Report&)> job,
             std::function<void(JobResult<T>)> done) {
        auto target = std::make_shared<QPointer<QObject>>(receiver);
        post([this, stop, job = std::move(job), done = std::move(done), target]() mutable {
            if (stop.stop_requested()) {
                return;
            }
            const Report report = [this, target](std::function<void()> call) {
                deliver([target, call = std::move(call)] {
                    // Read only here, on the GUI thread, where the receiver lives and dies.
                    if (!target->isNull()) {
                        call();
                    }
                });
            };
            auto result = std::make_shared<JobResult<T>>();
            try {
                result->value.emplace(job(stop, report));
            } catch (...) {
                result->error = std::current_exception();
            }
            report([done = std::move(done), result] { done(std::move(*result)); });
        });
    }

  private:
    QThread thread_;
    std::unique_ptr<QObject> worker_;      // lives on thread_
    std::unique_ptr<QObject> dispatcher_;  // lives on the GUI thread
};

template <typename T>
std::string JobResult<T>::errorText() const {
    return error ? exceptionText(error) : std::string();
}

}  // namespace korvane
