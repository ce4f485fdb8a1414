#include "Korvane/history/HistoryStore.h"

#include "KorvaneKit/storage/ApplicationError.h"
#include "KorvaneKit/storage/DataService.h"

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

}  // namespace korvane
