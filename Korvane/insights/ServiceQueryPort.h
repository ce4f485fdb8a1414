#pragma once

#include <QObject>
#include <deque>
#include <vector>

#include "Korvane/insights/InsightsQueryPort.h"
#include "Korvane/support/ServiceThread.h"

namespace korvane {

// The statistics statements on the worker threads of data services: each statement goes
// to the first service that is free, in the order the statements were given, so that with
// two connections two statements run at once.
class ServiceQueryPort final : public QObject, public InsightsQueryPort {
    Q_OBJECT

  public:
    // `services`: at least one, owned by the caller and alive as long as this port.
    explicit ServiceQueryPort(std::vector<ServiceThread*> services, QObject* parent = nullptr);

    void run(InsightsQuery query, std::stop_token stop, Transform transform, Done done) override;

  private:
    struct Job {
        InsightsQuery query;
        std::stop_token stop;
        Transform transform;
        Done done;
    };

    void startWaitingJobs();

    std::vector<ServiceThread*> services_;
    std::vector<bool> busy_;
    std::deque<Job> waiting_;
};

}  // namespace korvane
