#include "Korvane/insights/ServiceQueryPort.h"

#include <stdexcept>
#include <utility>

namespace korvane {

ServiceQueryPort::ServiceQueryPort(std::vector<ServiceThread*> services, QObject* parent)
    : QObject(parent), services_(std::move(services)), busy_(services_.size(), false) {
    if (services_.empty()) {
        throw std::invalid_argument("The statistics need at least one data service");
    }
}

void ServiceQueryPort::run(InsightsQuery query, std::stop_token stop, Transform transform,
                           Done done) {
    waiting_.push_back({std::move(query), stop, std::move(transform), std::move(done)});
    startWaitingJobs();
}

void ServiceQueryPort::startWaitingJobs() {
    for (size_t index = 0; index < services_.size() && !waiting_.empty(); ++index) {
        if (busy_[index]) {
            continue;
        }
        busy_[index] = true;
        auto job = std::make_shared<Job>(std::move(waiting_.front()));
        waiting_.pop_front();
        // The thread's own stop token stays unset: a job that it skipped would never report
        // back and would keep its service busy. The statement itself watches the job's token.
        services_[index]->run<std::any>(
            this, {},
            [job](DataService& service, std::stop_token) {
                return job->transform(
                    service.query(job->query.sql, job->query.arguments, job->stop));
            },
            [this, index, job](JobResult<std::any> result) {
                busy_[index] = false;
                Outcome outcome;
                if (result.ok()) {
                    outcome.value = std::move(*result.value);
                } else {
                    outcome.error = result.error;
                }
                job->done(std::move(outcome));
                startWaitingJobs();
            });
    }
}

}  // namespace korvane
