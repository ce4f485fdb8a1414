#pragma once

#include <QObject>
#include <QTimer>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "Korvane/insights/InsightsQueryPort.h"
#include "Korvane/support/ServiceThread.h"

namespace korvane {

// The statistics statements on the worker threads of data services. The statements wait in
// one queue, in the order given; every worker takes the next one as soon as it is free,
// without a round trip through the GUI thread, so that with two connections two statements
// run at once and a slow one holds up only its own connection. Outcomes are handed on for a
// slice of a turn of the GUI thread's event loop at a time: statements that return together
// would otherwise build all their cards in one turn, and input and painting would wait for
// them all.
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
    struct Queue {
        std::mutex mutex;
        std::deque<std::shared_ptr<Job>> jobs;
    };
    struct Finished {
        Done done;
        Outcome outcome;
    };

    // Hands on the waiting outcomes for a slice of this turn and leaves the rest for the next.
    void handOnNext();
    static constexpr qint64 handOnSliceMs = 15;

    std::vector<ServiceThread*> services_;
    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
    std::deque<std::shared_ptr<Finished>> returned_;
    // A timer, not a posted call: the event loop handles every posted event before its timers,
    // so a chain of posted calls would keep timers waiting until the last card is built.
    QTimer handOn_;
};

}  // namespace korvane
