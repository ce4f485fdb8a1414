#include "Korvane/history/SearchViewModel.h"

#include "KorvaneKit/storage/DataService.h"

namespace korvane {

SearchViewModel::SearchViewModel(ServiceThread& dataService, UserDefaults& defaults, Clock& clock,
                                 QObject* parent)
    : QObject(parent),
      dataService_(dataService),
      clock_(clock),
      groupDuplicateCommands_(defaults.boolValue("search-groupDuplicateCommands")),
      hideFailedCommands_(defaults.boolValue("search-hideFailedCommands")) {}

SearchViewModel::~SearchViewModel() {
    if (running_) {
        running_->request_stop();
    }
}

void SearchViewModel::setSearch(const QString& text) {
    if (text == search_) {
        return;
    }
    search_ = text;
    emit searchChanged();
    scheduleSearch();
}

void SearchViewModel::setFilterSessionId(const QString& sessionId) {
    if (sessionId == filterSessionId_) {
        return;
    }
    filterSessionId_ = sessionId;
    emit filterSessionIdChanged();
    scheduleSearch();
}

void SearchViewModel::setFilterWorkingDirectory(const QString& directory) {
    if (directory == filterWorkingDirectory_) {
        return;
    }
    filterWorkingDirectory_ = directory;
    emit filterWorkingDirectoryChanged();
    scheduleSearch();
}

void SearchViewModel::scheduleSearch() {
    const uint64_t generation = ++scheduled_;
    clock_.schedule(searchDelay, this, [this, generation] {
        if (generation == scheduled_) {
            runSearch();
        }
    });
}

void SearchViewModel::runSearch() {
    ++scheduled_;
    if (running_) {
        running_->request_stop();
    }
    running_ = std::make_unique<std::stop_source>();
    HistorySearchFilters filters{.limit = pageSize,
                                 .groupDuplicateCommands = groupDuplicateCommands_,
                                 .hideFailedCommands = hideFailedCommands_};
    if (!filterSessionId_.isEmpty()) {
        filters.sessionId = filterSessionId_.toStdString();
    }
    if (!filterWorkingDirectory_.isEmpty()) {
        filters.pwd = filterWorkingDirectory_.toStdString();
    }
    const std::string text = search_.toStdString();
    const std::stop_token stop = running_->get_token();
    emit searchStarted();
    dataService_.run<std::vector<HistoryItem>>(
        this, stop,
        [text, filters](DataService& service, std::stop_token) {
            return service.searchHistory(text, filters);
        },
        [this, stop](JobResult<std::vector<HistoryItem>> result) {
            if (stop.stop_requested()) {
                return;  // a newer search replaced this one
            }
            if (result.ok()) {
                items_ = std::move(*result.value);
                searchError_.clear();
            } else {
                items_.clear();
                searchError_ = QString::fromStdString(result.errorText());
            }
            emit itemsChanged();
        });
}

}  // namespace korvane
