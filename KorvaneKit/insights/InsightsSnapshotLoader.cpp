#include "KorvaneKit/insights/InsightsSnapshotLoader.h"

#include <algorithm>
#include <atomic>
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

// One card to compute: its statement.
struct CardTask {
    InsightsCard card;
    InsightsQuery query;
};

// Turns the rows of each card's statement into that card of one snapshot.
class CardReader {
  public:
    CardReader(InsightsSnapshot& snapshot, const InsightsPeriod& period,
               const InsightsPeriod::Interval& interval, Date now)
        : snapshot_(snapshot), period_(period), interval_(interval), now_(now) {}

    // Writes only the card's own member, so that workers may read different cards at once.
    void read(InsightsCard card, const DatabaseResult& result, const Calendar& calendar) {
        switch (card) {
            case InsightsCard::corrections:
                snapshot_.corrections = likelyFixes(readAll<Correction>(result));
                return;
            case InsightsCard::programDays:
                snapshot_.programs = ProgramTrends::make(
                    ProgramTrends::parse(result.rows, calendar), interval_.start, interval_.end,
                    period_.trendBucket(), now_, calendar);
                return;
            case InsightsCard::summary:
                snapshot_.summary = result.rows.empty() ? InsightsSummary{}
                                                        : InsightsSummary::fromRow(result.rows[0]);
                return;
            case InsightsCard::hourSlots:
                snapshot_.activity =
                    InsightsActivity::make(HourSlot::parse(result.rows, calendar), interval_.start,
                                           interval_.end, period_.bucket(), now_, calendar);
                return;
            case InsightsCard::mostFailed:
                snapshot_.mostFailed = readAll<FailedCommand>(result);
                return;
            case InsightsCard::topDirectories:
                snapshot_.topDirectories = readAll<DirectoryUsage>(result);
                return;
            case InsightsCard::timeByProgram:
                snapshot_.timeByProgram = readAll<ProgramTime>(result);
                return;
            case InsightsCard::hosts:
                snapshot_.hosts = readAll<NamedCount>(result);
                return;
            case InsightsCard::shells:
                snapshot_.shells = readAll<NamedCount>(result);
                return;
            case InsightsCard::slowest:
                snapshot_.slowest = readAll<SlowCommand>(result);
                return;
            case InsightsCard::exitCodes:
                snapshot_.exitCodes = readAll<ExitCodeCount>(result);
                return;
            case InsightsCard::newTools:
                snapshot_.newTools = readAll<NewTool>(result);
                return;
        }
    }

  private:
    static std::vector<Correction> likelyFixes(std::vector<Correction> corrections) {
        std::vector<Correction> likely;
        for (auto& correction : corrections) {
            if (likely.size() == shownCorrections) {
                break;
            }
            if (Correction::isLikelyFix(correction.failed, correction.fixed)) {
                likely.push_back(std::move(correction));
            }
        }
        return likely;
    }

    InsightsSnapshot& snapshot_;
    const InsightsPeriod& period_;
    const InsightsPeriod::Interval& interval_;
    Date now_;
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

    CardReader reader(snapshot, period, interval, now);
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
                            service.query(task.query.sql, task.query.arguments, stopToken), local);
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
