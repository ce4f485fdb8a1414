/*
 * Moves tallying off the reading thread. A Feed packs runs into batches, storing all of a batch's
 * strings in one text buffer addressed by offset spans. Full batches go to a bounded queue. A
 * counter thread, started in the constructor, takes batches from the queue and adds their runs to
 * one InsightsTally. finish closes the queue, lets the counter drain it and join, then rethrows
 * any failure the counter caught or returns the tally; the destructor stops the thread without
 * draining.
 */
#include "KorvaneKit/insights/InsightsTallyCounter.h"

#include <utility>

namespace korvane {

InsightsTallyCounter::InsightsTallyCounter() : counter_([this] { count(); }) {}

InsightsTallyCounter::~InsightsTallyCounter() {
    {
        const std::lock_guard lock(mutex_);
        // stopped_ makes count return without taking queued batches and makes a blocked hand
        // return without queueing.
        stopped_ = true;
        closed_ = true;
    }
    changed_.notify_all();
    // After finish has joined the thread, it is no longer joinable and is skipped here.
    if (counter_.joinable()) {
        counter_.join();
    }
}

InsightsTallyCounter::Batch::Span InsightsTallyCounter::Batch::keep(
    const std::optional<std::string_view>& value) {
    if (!value) {
        return {};
    }
    // Spans hold offsets, not views, so they stay valid when `text` reallocates as later values
    // are appended.
    const Span span{static_cast<uint32_t>(text.size()), static_cast<uint32_t>(value->size()), true};
    text.append(*value);
    return span;
}

std::optional<std::string_view> InsightsTallyCounter::Batch::view(const Span& span) const {
    if (!span.present) {
        return std::nullopt;
    }
    // The view is valid only while this batch's text is unchanged.
    return std::string_view(text).substr(span.offset, span.size);
}

InsightsTally::Run InsightsTallyCounter::Batch::run(const StoredRun& stored) const {
    InsightsTally::Run run;
    // A missing command becomes an empty view.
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

void InsightsTallyCounter::Feed::add(const InsightsTally::Run& run) {
    // A batch is created only when the first run arrives after the previous batch was handed over.
    if (!filling_) {
        filling_ = std::make_unique<Batch>();
        // Room for a batch of typical runs, so that the buffers seldom move while they fill.
        filling_->runs.reserve(batchRuns);
        filling_->text.reserve(batchRuns * 96);
    }
    Batch& filling = *filling_;
    Batch::StoredRun stored;
    stored.command = filling.keep(run.command);
    stored.directory = filling.keep(run.directory);
    stored.host = filling.keep(run.host);
    stored.shell = filling.keep(run.shell);
    stored.dayText = filling.keep(run.dayText);
    stored.exitCode = run.exitCode;
    stored.elapsed = run.elapsed;
    stored.time = run.time;
    stored.dayNumber = run.dayNumber;
    stored.dated = run.dated;
    stored.oddTime = run.oddTime;
    filling.runs.push_back(stored);
    // A full batch is handed over at once; a partly filled one is handed over only by close.
    if (filling.runs.size() == batchRuns) {
        close();
    }
}

void InsightsTallyCounter::Feed::close() {
    if (filling_) {
        counter_.hand(std::move(*filling_));
        filling_.reset();
    }
}

void InsightsTallyCounter::hand(Batch batch) {
    std::unique_lock lock(mutex_);
    // Back-pressure: the feeding thread waits while waitingBatches batches are queued, unless the
    // counter has stopped.
    changed_.wait(lock, [&] { return waiting_.size() < waitingBatches || stopped_; });
    // A counter that stopped counts nothing more: finish() rethrows why.
    if (stopped_) {
        // The batch is dropped; finish reports the failure that stopped the counter.
        return;
    }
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
                // Wakes for a new batch or for the close from finish or the destructor.
                changed_.wait(lock, [&] { return !waiting_.empty() || closed_; });
                // Returns once stopped, or once closed with the queue empty; a close without a
                // stop still drains every queued batch.
                if (stopped_ || waiting_.empty()) {
                    return;
                }
                batch = std::move(waiting_.front());
                waiting_.pop_front();
            }
            // Wakes a feeder waiting in hand, now that the queue has room.
            changed_.notify_all();
            for (const auto& stored : batch.runs) {
                // tally_ is touched only by this thread until finish has joined it.
                tally_.add(batch.run(stored));
            }
        }
    } catch (...) {
        const std::lock_guard lock(mutex_);
        // Any exception is kept for finish. stopped_ also wakes a feeder blocked in hand, so it
        // does not wait forever.
        failure_ = std::current_exception();
        stopped_ = true;
        changed_.notify_all();
    }
}

InsightsTally InsightsTallyCounter::finish() {
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
    // Joining ensures every batch has been counted before the tally is moved out.
    counter_.join();
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    return std::move(tally_);
}

}  // namespace korvane
