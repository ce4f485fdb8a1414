#include "Korvane/history/HistoryStore.h"

#include "KorvaneKit/insights/InsightsQueries.h"
#include "KorvaneKit/storage/ApplicationError.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/RunCommands.h"

namespace korvane {

// The thread gets a token that never stops, so that every request completes and its caller
// learns of the stop: the job itself ends at once, or stops its statement, on a stop request.
void ServiceHistoryStore::searchHistory(QObject* receiver, std::stop_token stop,
                                        std::optional<std::string> text,
                                        HistorySearchFilters filters, bool readDataVersion,
                                        std::function<void(JobResult<HistoryPage>)> done) {
    thread_.run<HistoryPage>(
        receiver, std::stop_token(),
        [stop, text = std::move(text), filters, readDataVersion](DataService& service,
                                                                 std::stop_token) {
            HistoryPage page;
            if (readDataVersion) {
                try {
                    page.dataVersion = service.dataVersion();
                } catch (const std::exception&) {
                    // The next refresh check then treats any version as new.
                }
                try {
                    const DatabaseResult last =
                        service.query("SELECT ifnull(max(rowid), 0) FROM history", {}, stop);
                    if (!last.rows.empty() && !last.rows.front().empty()) {
                        page.lastRowid = last.rows.front().front().number();
                    }
                } catch (const CancellationError&) {
                    throw;
                } catch (const std::exception&) {
                    // Rows added out of order are then found by the next search.
                }
            }
            if (filters.addedAfterRowid &&
                (!page.lastRowid || *page.lastRowid <= *filters.addedAfterRowid)) {
                return page;  // nothing was added
            }
            page.items = service.searchHistory(text, filters, stop);
            return page;
        },
        std::move(done));
}

void ServiceHistoryStore::dataVersion(QObject* receiver, std::stop_token stop,
                                      std::function<void(JobResult<int64_t>)> done) {
    thread_.run<int64_t>(
        receiver, std::stop_token(),
        [stop](DataService& service, std::stop_token) -> int64_t {
            if (stop.stop_requested()) {
                throw CancellationError();
            }
            return service.dataVersion();
        },
        std::move(done));
}

void HistoryStore::commandRuns(QObject*, std::stop_token, std::string, std::string, int64_t,
                               std::function<void(JobResult<CommandRuns>)>) {}

// Unlike a search, a stopped request is dropped before it runs: an inspector that moved on
// wants no answer, and a quick series of selections never queues up stale statements.
void ServiceHistoryStore::commandRuns(QObject* receiver, std::stop_token stop, std::string id,
                                      std::string command, int64_t limit,
                                      std::function<void(JobResult<CommandRuns>)> done) {
    thread_.run<CommandRuns>(
        receiver, stop,
        [id = std::move(id), command = std::move(command), limit](DataService& service,
                                                                  std::stop_token stop) {
            const auto stored = storedCommandsOf(service.database(), {id});
            const std::string& text = stored.empty() ? command : stored.front();
            const InsightsQuery query = InsightsQueries::commandStats(text);
            const DatabaseResult result = service.query(query.sql, query.arguments, stop);
            CommandRuns runs;
            if (!result.rows.empty()) {
                runs.stats = CommandRunStats::fromRow(result.rows.front());
            }
            // The lookup of the runs is short and cannot be interrupted: skip it once stopped.
            if (stop.stop_requested()) {
                throw CancellationError();
            }
            runs.runs = service.historyRuns(text, limit);
            return runs;
        },
        std::move(done));
}

}  // namespace korvane
