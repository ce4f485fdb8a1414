#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "KorvaneKit/insights/InsightsTally.h"

namespace korvane {

// Counts runs into a tally on a thread of its own, so that reading the next runs from the
// database and counting the last ones go on at once. Runs are copied in batches; at most a
// few batches wait, so memory does not grow with the history.
class InsightsTallyCounter {
  public:
    InsightsTallyCounter();
    // Stops the thread without waiting for the runs not yet counted.
    ~InsightsTallyCounter();
    InsightsTallyCounter(const InsightsTallyCounter&) = delete;
    InsightsTallyCounter& operator=(const InsightsTallyCounter&) = delete;

    // Copies `run` (its texts too) for counting.
    void add(const InsightsTally::Run& run);
    // Counts what is left and hands out the tally; rethrows what the counting thread threw.
    // Call once.
    InsightsTally finish();

  private:
    // Runs with their texts in one buffer, as spans of it.
    struct Batch {
        struct Span {
            uint32_t offset = 0;
            uint32_t size = 0;
            bool present = false;
        };
        struct StoredRun {
            Span command;
            Span directory;
            Span host;
            Span shell;
            Span dayText;
            std::optional<int64_t> exitCode;
            std::optional<int64_t> elapsed;
            std::optional<int64_t> time;
            std::optional<int32_t> dayNumber;
            bool dated = false;
            bool oddTime = false;
        };
        std::string text;
        std::vector<StoredRun> runs;

        Span keep(const std::optional<std::string_view>& value);
        std::optional<std::string_view> view(const Span& span) const;
        InsightsTally::Run run(const StoredRun& stored) const;
    };
    static constexpr size_t batchRuns = 4096;
    static constexpr size_t waitingBatches = 4;

    void hand(Batch batch);
    void count();

    InsightsTally tally_;
    Batch filling_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> waiting_;
    bool closed_ = false;
    bool stopped_ = false;
    std::exception_ptr failure_;
    std::thread counter_;
};

}  // namespace korvane
