#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "Korvane/insights/InsightsQueryPort.h"
#include "KorvaneKit/storage/ApplicationError.h"

namespace korvane::testing {

// A query port that runs nothing by itself: the test answers each statement by hand, in any
// order, as a manual executor.
class FakeQueryPort final : public InsightsQueryPort {
  public:
    struct Call {
        InsightsQuery query;
        std::stop_token stop;
        Transform transform;
        Done done;
        bool answered = false;
    };

    void run(InsightsQuery query, std::stop_token stop, Transform transform, Done done) override {
        calls.push_back({std::move(query), stop, std::move(transform), std::move(done)});
    }

    // The first unanswered call of exactly the statement `sql`.
    size_t find(const std::string& sql) const {
        for (size_t index = 0; index < calls.size(); ++index) {
            if (!calls[index].answered && calls[index].query.sql == sql) {
                return index;
            }
        }
        throw std::out_of_range("no waiting statement " + sql);
    }
    size_t waiting() const {
        size_t count = 0;
        for (const auto& call : calls) {
            count += call.answered ? 0 : 1;
        }
        return count;
    }

    void answer(size_t index, std::vector<std::vector<DatabaseValue>> rows) {
        DatabaseResult result;
        result.rows = std::move(rows);
        Call& call = calls.at(index);
        call.answered = true;
        call.done({call.transform(result), nullptr});
    }
    void fail(size_t index, std::exception_ptr error) {
        Call& call = calls.at(index);
        call.answered = true;
        call.done({{}, error});
    }
    void fail(size_t index, const std::string& message = "disk I/O error") {
        fail(index, std::make_exception_ptr(std::runtime_error(message)));
    }
    void cancel(size_t index) { fail(index, std::make_exception_ptr(CancellationError())); }
    // Answers every waiting call, oldest first, with no rows (and the calls they start).
    void answerAllEmpty() {
        for (size_t index = 0; index < calls.size(); ++index) {
            if (!calls[index].answered) {
                answer(index, {});
            }
        }
    }
    void failAll() {
        for (size_t index = 0; index < calls.size(); ++index) {
            if (!calls[index].answered) {
                fail(index);
            }
        }
    }

    std::vector<Call> calls;
};

}  // namespace korvane::testing
