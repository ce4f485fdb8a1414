#pragma once

#include <any>
#include <exception>
#include <functional>
#include <stop_token>

#include "KorvaneKit/insights/InsightsQueries.h"
#include "KorvaneKit/storage/DatabaseValue.h"

namespace korvane {

// Where the statistics store runs its statements: off the GUI thread, on one or more
// connections to the shared database. Tests replace it with a port that answers by hand.
class InsightsQueryPort {
  public:
    // What became of one statement: the transform's value, or the error that the statement
    // (or the transform) threw; a stopped statement throws CancellationError.
    struct Outcome {
        std::any value;
        std::exception_ptr error;
    };
    // Runs on the worker, with the statement's rows: parses them there, so that the GUI
    // thread only assigns the result.
    using Transform = std::function<std::any(const DatabaseResult&)>;
    // Called on the GUI thread with the outcome.
    using Done = std::function<void(Outcome)>;

    virtual ~InsightsQueryPort() = default;

    // Runs `query`, hands its rows to `transform` on the worker and calls `done` on the GUI
    // thread. Statements start in the order of the calls. A stop request on `stop`
    // interrupts the statement; `done` is still called, with CancellationError. Call on the
    // GUI thread.
    virtual void run(InsightsQuery query, std::stop_token stop, Transform transform, Done done) = 0;
};

}  // namespace korvane
