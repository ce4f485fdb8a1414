#include "Korvane/insights/ServiceQueryPort.h"

#include <QElapsedTimer>
#include <algorithm>
#include <stdexcept>
#include <utility>

namespace korvane {

ServiceQueryPort::ServiceQueryPort(std::vector<ServiceThread*> services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    if (services_.empty()) {
        throw std::invalid_argument("The statistics need at least one data service");
    }
    handOn_.setSingleShot(true);
    handOn_.setInterval(0);
    connect(&handOn_, &QTimer::timeout, this, &ServiceQueryPort::handOnNext);
}

void ServiceQueryPort::run(InsightsQuery query, std::stop_token stop, Transform transform,
                           Done done) {
    {
        const std::lock_guard lock(queue_->mutex);
        queue_->jobs.push_back(std::make_shared<Job>(
            Job{std::move(query), stop, std::move(transform), std::move(done)}));
    }
    // Every worker gets a turn per statement: the first to come to it takes the statement
    // from the queue, the others find it gone and pass. The statements that read the period's
    // tally are only taken by the first worker, whose connection reads the tally once for all
    // of them; any worker takes the others. The workers' own stop token stays unset (a skipped
    // turn would not report back); the statement watches the job's token.
    for (size_t worker = 0; worker < services_.size(); ++worker) {
        services_[worker]->run<std::shared_ptr<Finished>>(
            this, {},
            [queue = queue_, first = worker == 0](DataService& data,
                                                  std::stop_token) -> std::shared_ptr<Finished> {
                std::shared_ptr<Job> job;
                {
                    const std::lock_guard lock(queue->mutex);
                    const auto taken = std::ranges::find_if(queue->jobs, [&](const auto& waiting) {
                        return first || !waiting->query.readsTally;
                    });
                    if (taken == queue->jobs.end()) {
                        return nullptr;
                    }
                    job = std::move(*taken);
                    queue->jobs.erase(taken);
                }
                auto finished = std::make_shared<Finished>();
                finished->done = std::move(job->done);
                try {
                    finished->outcome.value =
                        job->transform(data.query(job->query.sql, job->query.arguments, job->stop));
                } catch (...) {
                    finished->outcome.error = std::current_exception();
                }
                return finished;
            },
            [this](JobResult<std::shared_ptr<Finished>> result) {
                if (result.ok() && *result.value) {
                    returned_.push_back(std::move(*result.value));
                    handOn_.start();
                }
            });
    }
}

void ServiceQueryPort::handOnNext() {
    QElapsedTimer turn;
    turn.start();
    while (!returned_.empty() && turn.elapsed() < handOnSliceMs) {
        const std::shared_ptr<Finished> finished = std::move(returned_.front());
        returned_.pop_front();
        finished->done(std::move(finished->outcome));
    }
    // The rest waits for the loop's next turn, after input and paints.
    if (!returned_.empty()) {
        handOn_.start();
    }
}

}  // namespace korvane
