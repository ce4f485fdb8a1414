/*
 * Runs the desktop history search over a lazily created DataService. dataService() creates the
 * service once through the factory, keeping either the service or the creation error.
 * findCommands() searches with fixed filters, perform() reduces those results to command lines,
 * and sentence() words the count.
 */
#include "KorvaneSearchProvider/SearchIntent.h"

#include <algorithm>
#include <stdexcept>

#include "KorvaneKit/support/Localized.h"

namespace korvane {

SearchIntent::SearchIntent(DataServiceFactory openDataService)
    : openDataService_(std::move(openDataService)) {}

SearchIntent& SearchIntent::processWide() {
    // A function-local static is built once on first use, so every caller of processWide shares
    // one intent and its single data service.
    static SearchIntent intent([] { return std::make_unique<DataService>(); });
    return intent;
}

DataService& SearchIntent::dataService() {
    // call_once runs the creation again after it threw; the error is caught and kept instead,
    // so a failed creation is never tried a second time.
    std::call_once(opened_, [this] {
        try {
            dataService_ = openDataService_();
            // A factory that returns null is turned into an error, so that it is recorded like a
            // throwing one.
            if (!dataService_) {
                throw std::logic_error("the search's data service was not created");
            }
        } catch (...) {
            creationError_ = std::current_exception();
        }
    });
    // Checked after call_once on every call, so each later search rethrows the same stored
    // exception.
    if (creationError_) {
        std::rethrow_exception(creationError_);
    }
    return *dataService_;
}

std::vector<FoundCommand> SearchIntent::findCommands(const std::string& query, int64_t limit) {
    DataService& service = dataService();
    // The History page's fixed filters, with each command listed once (its newest run) and
    // failed commands kept.
    const HistorySearchFilters filters{
        .limit = std::clamp(limit, minimumLimit, maximumLimit),
        .includeSessionStart = false,
        .notUploaded = false,
        .includeDeleted = true,
        .groupDuplicateCommands = true,
        .hideFailedCommands = false,
    };
    std::vector<FoundCommand> found;
    for (const HistoryItem& item : service.searchHistory(query, filters)) {
        found.push_back({item.id(), item.cmdCleaned()});
    }
    return found;
}

std::vector<std::string> SearchIntent::perform(const std::string& query, int64_t limit) {
    std::vector<std::string> commands;
    for (FoundCommand& found : findCommands(query, limit)) {
        commands.push_back(std::move(found.command));
    }
    return commands;
}

std::string SearchIntent::sentence(size_t count) {
    if (count == 0) {
        return localized("No matching commands found.",
                         "Answer of the history search from the desktop when nothing matched.");
    }
    if (count == 1) {
        return localized("Here is the latest matching command.",
                         "Answer of the history search from the desktop when one command matched.");
    }
    std::string text = localized(
        "Here are the %lld latest matching commands.",
        "Answer of the history search from the desktop; %lld is the number of commands listed.");
    // The count replaces the first "%lld", so three commands give "Here are the 3 latest matching
    // commands."; a translation without the marker is returned unchanged.
    if (const auto marker = text.find("%lld"); marker != std::string::npos) {
        text.replace(marker, 4, std::to_string(count));
    }
    return text;
}

}  // namespace korvane
