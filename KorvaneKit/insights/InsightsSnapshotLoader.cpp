#include "KorvaneKit/insights/InsightsSnapshotLoader.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "KorvaneKit/insights/InsightsQueries.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/storage/ApplicationError.h"
#include "KorvaneKit/storage/DataService.h"

namespace korvane {
namespace {

constexpr size_t shownCorrections = 20;

template <typename Record>
std::vector<Record> readAll(const DatabaseResult& result) {
    std::vector<Record> records;
    records.reserve(result.rows.size());
    for (const auto& row : result.rows) {
        if (auto record = Record::fromRow(row)) {
            records.push_back(std::move(*record));
        }
    }
    return records;
}

// One card: its query and what turns the rows into the card.
struct CardTask {
    const char* name;
    InsightsQuery query;
    std::function<void(const DatabaseResult&, const Calendar&)> store;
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

    // The slowest statements first, so that several connections finish close together.
    // Every task writes only its own card.
    std::vector<CardTask> tasks = {
        {"corrections", queries.corrections(),
         [&](const DatabaseResult& result, const Calendar&) {
             std::vector<Correction> likely;
             for (auto& correction : readAll<Correction>(result)) {
                 if (likely.size() == shownCorrections) {
                     break;
                 }
                 if (Correction::isLikelyFix(correction.failed, correction.fixed)) {
                     likely.push_back(std::move(correction));
                 }
             }
             snapshot.corrections = std::move(likely);
         }},
        {"programDays", queries.programDays(),
         [&](const DatabaseResult& result, const Calendar& local) {
             snapshot.programs =
                 ProgramTrends::make(ProgramTrends::parse(result.rows, local), interval.start,
                                     interval.end, period.trendBucket(), now, local);
         }},
        {"summary", queries.summary(),
         [&](const DatabaseResult& result, const Calendar&) {
             snapshot.summary =
                 result.rows.empty() ? InsightsSummary{} : InsightsSummary::fromRow(result.rows[0]);
         }},
        {"hourSlots", queries.hourSlots(),
         [&](const DatabaseResult& result, const Calendar& local) {
             snapshot.activity =
                 InsightsActivity::make(HourSlot::parse(result.rows, local), interval.start,
                                        interval.end, period.bucket(), now, local);
         }},
        {"mostFailed", queries.mostFailed(),
         [&](const DatabaseResult& result, const Calendar&) {
             snapshot.mostFailed = readAll<FailedCommand>(result);
         }},
        {"topDirectories", queries.topDirectories(),
         [&](const DatabaseResult& result, const Calendar&) {
             snapshot.topDirectories = readAll<DirectoryUsage>(result);
         }},
        {"timeByProgram", queries.timeByProgram(),
         [&](const DatabaseResult& result, const Calendar&) {
             snapshot.timeByProgram = readAll<ProgramTime>(result);
         }},
        {"hosts", queries.hosts(),
         [&](const DatabaseResult& result, const Calendar&) {
             snapshot.hosts = readAll<NamedCount>(result);
         }},
        {"shells", queries.shells(),
         [&](const DatabaseResult& result, const Calendar&) {
             snapshot.shells = readAll<NamedCount>(result);
         }},
        {"slowest", queries.slowest(),
         [&](const DatabaseResult& result, const Calendar&) {
             snapshot.slowest = readAll<SlowCommand>(result);
         }},
        {"exitCodes", queries.exitCodes(),
         [&](const DatabaseResult& result, const Calendar&) {
             snapshot.exitCodes = readAll<ExitCodeCount>(result);
         }},
    };
    if (auto newTools = queries.newTools()) {
        tasks.push_back(
            {"newTools", std::move(*newTools), [&](const DatabaseResult& result, const Calendar&) {
                 snapshot.newTools = readAll<NewTool>(result);
             }});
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
                task.store(service.query(task.query.sql, task.query.arguments, stopToken), local);
            } catch (const CancellationError&) {
                return;
            } catch (const std::exception& error) {
                Logger::application().error("statistics query {} failed: {}", Public(task.name),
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
