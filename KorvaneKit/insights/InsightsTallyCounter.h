#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "KorvaneKit/insights/InsightsTally.h"

namespace korvane {

// Counts runs into a tally on a thread of its own, so that reading the next runs from the
// database and counting the last ones go on at once. Several readers may feed it at once, each
// through a Feed of its own. Runs are copied in batches; at most a few batches wait, so memory
// does not grow with the history.
class InsightsTallyCounter {
    struct Batch;

  public:
    // One reader's way in: the runs it adds, handed over a batch at a time.
    class Feed {
      public:
        explicit Feed(InsightsTallyCounter& counter) : counter_(counter) {}
        // Copies `run` (its texts too) for counting.
        void add(const InsightsTally::Run& run);
        // Hands over the runs added since the last batch. Every feed is closed before the
        // counter finishes; one left open drops its last runs.
        void close();

      private:
        InsightsTallyCounter& counter_;
        std::unique_ptr<Batch> filling_;
    };

    InsightsTallyCounter();
    // Stops the thread without waiting for the runs not yet counted.
    ~InsightsTallyCounter();
    InsightsTallyCounter(const InsightsTallyCounter&) = delete;
    InsightsTallyCounter& operator=(const InsightsTallyCounter&) = delete;

    // Counts what the closed feeds handed over and hands out the tally; rethrows what the
    // counting thread threw. Call once, after every feed is closed.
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
            std::optional<TallyNumber> elapsed;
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
    static constexpr size_t waitingBatches = 6;

    void hand(Batch batch);
    void count();

    InsightsTally tally_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> waiting_;
    bool closed_ = false;
    bool stopped_ = false;
    std::exception_ptr failure_;
    std::thread counter_;
};

}  // namespace korvane
