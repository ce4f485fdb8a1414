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
    if (services_.empty()) {
        throw std::invalid_argument("A snapshot needs at least one data service");
    }
}

InsightsSnapshot InsightsSnapshotLoader::load(const InsightsPeriod& period, Date now,
                                              const Calendar& calendar,
                                              std::stop_token stopToken) const {
    const auto interval = period.interval(now, calendar);
    const InsightsQueries queries(interval.start, interval.end);
    InsightsSnapshot snapshot;
    snapshot.computedAt = now;

    const InsightsCardReader reader(period, interval, now);
    std::vector<CardTask> tasks;
    for (const InsightsCard card : allInsightsCards) {
        if (auto query = queries.card(card)) {
            tasks.push_back({card, std::move(*query)});
        }
    }

    std::atomic<size_t> next = 0;
    // Each worker has its own connection and its own calendar, copied here on one thread.
    const auto work = [&](DataService& service, const Calendar& local) {
        for (size_t index = next++; index < tasks.size(); index = next++) {
            if (stopToken.stop_requested()) {
                return;
            }
            const CardTask& task = tasks[index];
            try {
                reader.read(task.card,
                            service.query(task.query.sql, task.query.arguments, stopToken), local,
                            snapshot);
            } catch (const CancellationError&) {
                return;
            } catch (const std::exception& error) {
                Logger::application().error("statistics query {} failed: {}",
                                            Public(insightsCardName(task.card)),
                                            Public(error.what()));
            }
        }
    };
    const size_t workers = std::min(services_.size(), tasks.size());
    std::vector<Calendar> calendars(workers, calendar);
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(workers - 1);
        for (size_t worker = 1; worker < workers; ++worker) {
            helpers.emplace_back([&, worker] { work(*services_[worker], calendars[worker]); });
        }
        work(*services_[0], calendars[0]);
    }
    if (stopToken.stop_requested()) {
        throw CancellationError();
    }
    return snapshot;
}

}  // namespace korvane
