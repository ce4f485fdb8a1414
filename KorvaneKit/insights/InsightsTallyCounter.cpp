#include "KorvaneKit/insights/InsightsTallyCounter.h"

#include <utility>

namespace korvane {

InsightsTallyCounter::InsightsTallyCounter() : counter_([this] { count(); }) {}

InsightsTallyCounter::~InsightsTallyCounter() {
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        closed_ = true;
    }
    changed_.notify_all();
    if (counter_.joinable()) {
        counter_.join();
    }
}

InsightsTallyCounter::Batch::Span InsightsTallyCounter::Batch::keep(
    const std::optional<std::string_view>& value) {
    if (!value) {
        return {};
    }
    const Span span{static_cast<uint32_t>(text.size()), static_cast<uint32_t>(value->size()), true};
    text.append(*value);
    return span;
}

std::optional<std::string_view> InsightsTallyCounter::Batch::view(const Span& span) const {
    if (!span.present) {
        return std::nullopt;
    }
    return std::string_view(text).substr(span.offset, span.size);
}

InsightsTally::Run InsightsTallyCounter::Batch::run(const StoredRun& stored) const {
    InsightsTally::Run run;
    run.command = view(stored.command).value_or(std::string_view());
    run.exitCode = stored.exitCode;
    run.elapsed = stored.elapsed;
    run.directory = view(stored.directory);
    run.host = view(stored.host);
    run.shell = view(stored.shell);
    run.dated = stored.dated;
    run.dayNumber = stored.dayNumber;
    run.dayText = view(stored.dayText);
    run.time = stored.time;
    run.oddTime = stored.oddTime;
    return run;
}

void InsightsTallyCounter::add(const InsightsTally::Run& run) {
    if (filling_.runs.empty()) {
        // Room for a batch of typical runs, so that the buffers seldom move while they fill.
        filling_.runs.reserve(batchRuns);
        filling_.text.reserve(batchRuns * 96);
    }
    Batch::StoredRun stored;
    stored.command = filling_.keep(run.command);
    stored.directory = filling_.keep(run.directory);
    stored.host = filling_.keep(run.host);
    stored.shell = filling_.keep(run.shell);
    stored.dayText = filling_.keep(run.dayText);
    stored.exitCode = run.exitCode;
    stored.elapsed = run.elapsed;
    stored.time = run.time;
    stored.dayNumber = run.dayNumber;
    stored.dated = run.dated;
    stored.oddTime = run.oddTime;
    filling_.runs.push_back(stored);
    if (filling_.runs.size() == batchRuns) {
        hand(std::exchange(filling_, Batch{}));
    }
}

void InsightsTallyCounter::hand(Batch batch) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_.size() < waitingBatches || stopped_; });
    waiting_.push_back(std::move(batch));
    lock.unlock();
    changed_.notify_all();
}

void InsightsTallyCounter::count() {
    try {
        while (true) {
            Batch batch;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !waiting_.empty() || closed_; });
                if (stopped_ || waiting_.empty()) {
                    return;
                }
                batch = std::move(waiting_.front());
                waiting_.pop_front();
            }
            changed_.notify_all();
            for (const auto& stored : batch.runs) {
                tally_.add(batch.run(stored));
            }
        }
    } catch (...) {
        const std::lock_guard lock(mutex_);
        failure_ = std::current_exception();
        stopped_ = true;
        changed_.notify_all();
    }
}

InsightsTally InsightsTallyCounter::finish() {
    if (!filling_.runs.empty()) {
        hand(std::exchange(filling_, Batch{}));
    }
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
    counter_.join();
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    return std::move(tally_);
}

}  // namespace korvane
