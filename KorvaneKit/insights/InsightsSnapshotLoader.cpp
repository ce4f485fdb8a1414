/*
 * Builds a statistics snapshot by turning each card that has a statement for the period into a
 * task, then running those tasks across the data services on parallel threads. Tasks are split
 * into those that read the period's tally and the rest. Workers claim tasks through shared atomic
 * cursors, so each task is taken by exactly one worker. The calling thread is worker 0 and takes
 * the tally tasks before joining the others. A stop request ends each worker at its next task, and
 * load throws CancellationError once every thread has joined.
 */
#include "KorvaneKit/insights/InsightsSnapshotLoader.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "KorvaneKit/insights/InsightsCardReader.h"
#include "KorvaneKit/insights/InsightsQueries.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/storage/ApplicationError.h"
#include "KorvaneKit/storage/DataService.h"

namespace korvane {
namespace {

// One card to compute: its statement.
struct CardTask {
    InsightsCard card;
    InsightsQuery query;
};

}  // namespace

InsightsSnapshotLoader::InsightsSnapshotLoader(std::vector<DataService*> services)
    : services_(std::move(services)) {
    // load uses services_[0] as its own connection, so an empty list is rejected here rather than
    // at load time.
    if (services_.empty()) {
        throw std::invalid_argument("A snapshot needs at least one data service");
    }
}

InsightsSnapshot InsightsSnapshotLoader::load(const InsightsPeriod& period, Date now,
                                              const Calendar& calendar,
                                              std::stop_token stopToken) const {
    // The statements cover the interval the period resolves to at `now` in `calendar`, from its
    // start to its end.
    const auto interval = period.interval(now, calendar);
    const InsightsQueries queries(interval.start, interval.end);
    InsightsSnapshot snapshot;
    snapshot.computedAt = now;

    const InsightsCardReader reader(period, interval, now);
    std::vector<CardTask> tasks;
    for (const InsightsCard card : allInsightsCards) {
        // A card for which the queries give no statement gets no task, so the reader never fills
        // it.
        if (auto query = queries.card(card)) {
            tasks.push_back({card, std::move(*query)});
        }
    }

    // The statements that read the period's tally go to the first connection, which reads the
    // tally once for all of them; the others go to whichever connection is free, the first
    // one too once its tally statements are done.
    std::vector<const CardTask*> tallied;
    std::vector<const CardTask*> others;
    for (const CardTask& task : tasks) {
        (task.query.readsTally ? tallied : others).push_back(&task);
    }
    // Shared cursors: each `next++` hands out a distinct index. A worker whose claim is at or past
    // the list's size leaves that list.
    std::atomic<size_t> nextTallied = 0;
    std::atomic<size_t> nextOther = 0;
    // Each worker has its own connection and its own calendar, copied here on one thread.
    const auto work = [&](DataService& service, const Calendar& local, bool first) {
        const auto run = [&](const std::vector<const CardTask*>& list, std::atomic<size_t>& next) {
            // With 5 tasks and 2 workers, the increments return 0 to 4 once each across both
            // workers; the next claims return 5 and 6, and both loops end.
            for (size_t index = next++; index < list.size(); index = next++) {
                // The stop request is checked before each claimed task, so after a stop no further
                // statements start.
                if (stopToken.stop_requested()) {
                    return false;
                }
                const CardTask& task = *list[index];
                try {
                    reader.read(task.card,
                                service.query(task.query.sql, task.query.arguments, stopToken),
                                local, snapshot);
                } catch (const CancellationError&) {
                    // A cancelled statement ends this worker's loop; false tells the first worker
                    // not to go on to the other list.
                    return false;
                } catch (const std::exception& error) {
                    // Any other failure is logged and the worker moves on, so only this card is
                    // left unread.
                    Logger::application().error("statistics query {} failed: {}",
                                                Public(insightsCardName(task.card)),
                                                Public(error.what()));
                }
            }
            return true;
        };
        // Helpers skip the tally list and go straight to the others; the first worker runs the
        // tally list, then joins the others unless it was cancelled.
        if (!first || run(tallied, nextTallied)) {
            run(others, nextOther);
        }
    };
    // One worker per service, capped by the task count: 4 services and 3 tasks give 3 workers,
    // leaving the fourth service unused.
    const size_t workers = std::min(services_.size(), tasks.size());
    // Every calendar is copied here, before any helper starts, so no worker reads the caller's
    // calendar.
    std::vector<Calendar> calendars(workers, calendar);
    {
        // The jthreads join when this block ends, so every worker has finished writing the
        // snapshot before the stop check below.
        std::vector<std::jthread> helpers;
        helpers.reserve(workers - 1);
        for (size_t worker = 1; worker < workers; ++worker) {
            helpers.emplace_back(
                [&, worker] { work(*services_[worker], calendars[worker], false); });
        }
        // The calling thread works too, as worker 0 on the first service.
        work(*services_[0], calendars[0], true);
    }
    // A stop that arrived while the workers ran discards the partly filled snapshot and throws
    // instead.
    if (stopToken.stop_requested()) {
        throw CancellationError();
    }
    return snapshot;
}

}  // namespace korvane
