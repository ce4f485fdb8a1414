#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <stop_token>
#include <vector>

#include "Korvane/support/Clock.h"
#include "Korvane/support/ServiceThread.h"
#include "Korvane/support/UserDefaults.h"
#include "KorvaneKit/storage/HistoryItem.h"

namespace korvane {

// The history search of one main window: the search text, the session and directory filters
// and the first page of matching rows. A changed text or filter schedules a search 0.2 s
// later; a later change replaces the scheduled search, so a burst of changes runs one search.
class SearchViewModel : public QObject {
    Q_OBJECT

  public:
    // The rows of the first page.
    static constexpr int64_t pageSize = 100;
    static constexpr std::chrono::milliseconds searchDelay{200};

    // Reads "search-groupDuplicateCommands" and "search-hideFailedCommands" from `defaults`;
    // starts no search.
    SearchViewModel(ServiceThread& dataService, UserDefaults& defaults,
                    Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~SearchViewModel() override;

    const QString& search() const { return search_; }
    const QString& filterSessionId() const { return filterSessionId_; }
    const QString& filterWorkingDirectory() const { return filterWorkingDirectory_; }
    // Each stores a different value, emits its signal and schedules a search; an equal value
    // changes nothing.
    void setSearch(const QString& text);
    void setFilterSessionId(const QString& sessionId);
    void setFilterWorkingDirectory(const QString& directory);

    bool groupDuplicateCommands() const { return groupDuplicateCommands_; }
    bool hideFailedCommands() const { return hideFailedCommands_; }

    // Runs the search for the current text and filters now (the first page), cancelling a
    // scheduled or running one; the rows replace the loaded list when it completes.
    void runSearch();

    const std::vector<HistoryItem>& items() const { return items_; }
    // The failure of the last search, shown inside the list; empty after a success.
    const QString& searchError() const { return searchError_; }

  signals:
    void searchChanged();
    void filterSessionIdChanged();
    void filterWorkingDirectoryChanged();
    // A search was sent to the data service.
    void searchStarted();
    // The last search completed: items() and searchError() hold its outcome.
    void itemsChanged();

  private:
    void scheduleSearch();

    ServiceThread& dataService_;
    Clock& clock_;
    QString search_;
    QString filterSessionId_;
    QString filterWorkingDirectory_;
    bool groupDuplicateCommands_ = false;
    bool hideFailedCommands_ = false;
    uint64_t scheduled_ = 0;  // the generation of the latest scheduled search
    std::unique_ptr<std::stop_source> running_;
    std::vector<HistoryItem> items_;
    QString searchError_;
};

}  // namespace korvane
