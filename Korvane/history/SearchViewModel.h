#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "Korvane/history/HistoryDateFilter.h"
#include "Korvane/history/HistoryStore.h"
#include "Korvane/support/ServiceThread.h"
#include "Korvane/support/UserDefaults.h"
#include "KorvaneKit/insights/Calendar.h"
#include "KorvaneKit/storage/HistoryItem.h"
#include "KorvaneQtSupport/Clock.h"

namespace korvane {

// How the loaded list changed, so that a list view updates only those rows. `first` and
// `count` are rows of the list as it is after the change (for a removal: as it was before).
struct ItemsChange {
    enum class Kind {
        newFirstPage,  // the whole list was replaced by a search
        rowsInFront,   // `count` rows were put before the old first row
        pageAppended,  // `count` rows were appended at `first`
        rowsRemoved,   // rows first … first + count - 1 left the list
        rowsInserted,  // `count` rows were put in at `first`, between loaded rows
    };
    Kind kind = Kind::newFirstPage;
    int first = 0;
    int count = 0;
    bool operator==(const ItemsChange&) const = default;
};

// The history search of one main window: the search text, the session, directory and date
// filters, the two toggles kept in the user defaults, the loaded rows with their paging and
// error state, and the selection. A changed text, filter or toggle schedules a search 0.2 s
// after the last change. Every search of the first page takes a new generation; a search
// that a newer one overtakes is stopped and leaves no trace. Lives on the GUI thread;
// destroying it stops its reads and drops their results.
class SearchViewModel : public QObject {
    Q_OBJECT

  public:
    // Most rows of one read (first page, next page, newer rows).
    static constexpr int64_t pageSize = 100;
    static constexpr std::chrono::milliseconds searchDelay{200};
    static constexpr const char* groupDuplicateCommandsKey = "search-groupDuplicateCommands";
    static constexpr const char* hideFailedCommandsKey = "search-hideFailedCommands";

    // The filters of one search, taken when it begins; further pages reuse them.
    struct Query {
        QString text;
        QString sessionId;
        QString pwd;
        std::optional<Date> startDate;
        std::optional<Date> endDate;
        bool groupDuplicateCommands = false;
        bool hideFailedCommands = false;
        bool operator==(const Query&) const = default;
    };

    using CalendarSource = std::function<Calendar()>;

    // Reads both toggles from `defaults` (a missing key reads false); starts no search.
    SearchViewModel(ServiceThread& dataService, UserDefaults& defaults,
                    Clock& clock = Clock::system(), QObject* parent = nullptr);
    // The same over another store and calendar (tests). `store` must outlive the model.
    SearchViewModel(HistoryStore& store, UserDefaults& defaults, Clock& clock,
                    CalendarSource calendar, QObject* parent = nullptr);
    ~SearchViewModel() override;

    // The failure of the latest search, shown in place of the list; none after a success.
    const std::optional<QString>& error() const { return error_; }
    // The failure of the latest next page, shown at the end of the list.
    const std::optional<QString>& errorLoadMore() const { return errorLoadMore_; }
    const std::vector<HistoryItem>& items() const { return items_; }
    // The latest first or next page held a full page, so older rows may follow.
    bool hasMore() const { return hasMore_; }
    // A first search has completed, successfully or not; never turns false again.
    bool isLoaded() const { return isLoaded_; }
    // The search text, a filter or a toggle changed and the search as it stands has not
    // completed yet. Meanwhile the list holds no rows and nothing is selected: the rows of the
    // search before would stand under a text they do not answer, and a deletion or a copy of
    // them would act on rows the user never saw listed for it.
    bool isSearching() const { return searching_; }
    const QString& search() const { return search_; }
    const QString& filterSessionId() const { return filterSessionId_; }
    const QString& filterWorkingDirectory() const { return filterWorkingDirectory_; }
    const std::optional<HistoryDateFilter>& filterDate() const { return filterDate_; }
    const std::set<std::string>& selectedItemIDs() const { return selectedItemIDs_; }
    bool groupDuplicateCommands() const { return groupDuplicateCommands_; }
    bool hideFailedCommands() const { return hideFailedCommands_; }

    // The search and filters were set by a request from outside the window (the tray's search,
    // `kovo search-ui`, the widget), and no search text, filter or toggle has changed since.
    bool isRequestedSearch() const { return requestedSearch_; }
    // Called once a request has set the search and its filters.
    void markRequestedSearch();

    // Each stores a different value, emits its signal and schedules a search; an equal value
    // changes nothing. The toggles also write their user default. A change ends a requested
    // search and leaves the rows shown (isSearching()): they go with their selection, which
    // comes back for those rows that the new search lists too.
    void setSearch(const QString& text);
    void setFilterSessionId(const QString& sessionId);
    void setFilterWorkingDirectory(const QString& directory);
    void setFilterDate(const std::optional<HistoryDateFilter>& filter);
    void setGroupDuplicateCommands(bool group);
    void setHideFailedCommands(bool hide);
    // The loaded items whose ids are in `ids`, in list order.
    std::vector<HistoryItem> itemsWithIDs(const std::set<std::string>& ids) const;
    // Takes deleted runs out of the list and the selection in place, without searching: the
    // rows with these ids leave the list (one rowsRemoved change per block, from the end)
    // and the ids leave the selection.
    void pruneDeleted(const std::set<std::string>& ids);
    // After some runs of grouped commands were deleted: puts each of `runs` (the run that
    // `searched`, searched again for its command alone, found) in the list where the loaded
    // search would have had it, unless its command is still listed or it belongs to a page not
    // loaded yet. Nothing unless `searched` is the loaded search and it groups.
    void showRemainingRuns(const Query& searched, std::vector<HistoryItem> runs);
    // The list's selection; emits selectedItemIDsChanged() when it differs.
    void setSelectedItemIDs(const std::set<std::string>& ids);

    // The filters as they stand, the date filter turned into instants for now.
    Query query() const;
    // The store's filters of a first page of `query`.
    HistorySearchFilters filters(const Query& query) const;
    int64_t generation() const { return generation_; }
    const std::optional<Query>& loadedQuery() const { return loadedQuery_; }
    // The data version read by the latest successful search or refresh check.
    const std::optional<int64_t>& lastSeenDataVersion() const { return lastSeenDataVersion_; }
    // The history table's greatest rowid when the list last took in added rows: the rows
    // above it are the ones added since.
    const std::optional<int64_t>& lastSeenRowid() const { return lastSeenRowid_; }
    void setLastSeenDataVersion(std::optional<int64_t> version) { lastSeenDataVersion_ = version; }
    HistoryStore& store() { return store_; }
    // A date filter's bounds and title for the model's clock and calendar now.
    HistoryDateFilter::Interval dateInterval(const HistoryDateFilter& filter) const;
    QString title(const HistoryDateFilter& filter) const;
    Date now() const { return Date(clock_.wallNow()); }
    Calendar calendar() const { return calendar_(); }

    // Replaces a pending search with one 0.2 s from now (the toolbar's Refresh). A running
    // search goes on until the new one begins, which stops it.
    void scheduleSearch();
    // Searches the first page now with the filters as they stand, stopping any older search
    // and page load. `done` runs on the GUI thread once the outcome is applied or dropped.
    void runSearch(std::function<void()> done = {});
    // Appends the next page of older rows of the loaded search. Asks nothing without more
    // rows, without a loaded search, with an empty list or while a page is loading.
    void loadMore(std::function<void()> done = {});
    // Puts the rows newer than the first loaded row in front of the list, then every other row
    // added since the list was loaded at its place in the list's order (a run that started
    // before the newest shown run, recorded late or fetched by sync); searches anew when a
    // full page of either came back, when the list is empty or no search is loaded.
    void loadNewer(std::function<void()> done = {});
    // Runs loadNewer() when the database's data version moved since the latest search or
    // check; nothing before the first search has completed.
    void refreshIfDataChanged(std::function<void()> done = {});
    // The statistics of the command of `run` and at most `limit` of its latest runs, for the
    // inspector; `done` runs on the GUI thread while `receiver` exists (HistoryStore). Changes
    // nothing in the model and logs nothing.
    void loadRunStats(QObject* receiver, std::stop_token stop, const HistoryItem& run,
                      int64_t limit, std::function<void(JobResult<CommandRuns>)> done);

  signals:
    void errorChanged();
    void errorLoadMoreChanged();
    void itemsChanged(const korvane::ItemsChange& change);
    void hasMoreChanged();
    void isLoadedChanged();
    void searchingChanged();
    void searchChanged();
    void filterSessionIdChanged();
    void filterWorkingDirectoryChanged();
    void filterDateChanged();
    void selectedItemIDsChanged();
    void groupDuplicateCommandsChanged();
    void hideFailedCommandsChanged();
    // A search of the first page was sent to the store.
    void searchStarted();
    void requestedSearchChanged();

  private:
    // For each row of `page`, whether a row with its id is already loaded.
    std::vector<bool> loadedAmong(const std::vector<HistoryItem>& page) const;
    SearchViewModel(std::unique_ptr<HistoryStore> owned, HistoryStore* borrowed,
                    UserDefaults& defaults, Clock& clock, CalendarSource calendar, QObject* parent);
    void applySearch(int64_t generation, const Query& query, JobResult<HistoryPage> result);
    void applyNewer(int64_t generation, const Query& query, std::vector<HistoryItem> rows,
                    std::function<void()> done);
    // Reads the rows of `query` added since lastSeenRowid_ and puts them in at their places.
    void loadAdded(int64_t generation, const Query& query, std::function<void()> done);
    void insertAdded(const Query& query, std::vector<HistoryItem> rows);
    void endRequestedSearch();
    // The search shown changed: its rows, their selection, paging and refreshes go.
    void leaveShownSearch();
    void setSearching(bool searching);
    // Selects the loaded rows among `ids`.
    void selectAmongItems(const std::set<std::string>& ids);
    void setError(std::optional<QString> error);
    void setErrorLoadMore(std::optional<QString> error);
    void setHasMore(bool hasMore);
    void replaceItems(std::vector<HistoryItem> items);
    void keepSelectedInItems();

    std::unique_ptr<HistoryStore> ownedStore_;
    HistoryStore& store_;
    UserDefaults& defaults_;
    Clock& clock_;
    CalendarSource calendar_;

    std::optional<QString> error_;
    std::optional<QString> errorLoadMore_;
    std::vector<HistoryItem> items_;
    bool hasMore_ = false;
    bool isLoaded_ = false;
    QString search_;
    QString filterSessionId_;
    QString filterWorkingDirectory_;
    std::optional<HistoryDateFilter> filterDate_;
    std::set<std::string> selectedItemIDs_;
    bool groupDuplicateCommands_ = false;
    bool hideFailedCommands_ = false;
    bool requestedSearch_ = false;
    bool searching_ = false;
    // The selection when the rows of the search shown went, until the next search shows its
    // rows.
    std::optional<std::set<std::string>> heldSelection_;

    int64_t generation_ = 0;
    std::optional<Query> loadedQuery_;
    uint64_t scheduled_ = 0;  // the number of the latest scheduled pause
    std::optional<int64_t> loadingMoreGeneration_;
    std::optional<int64_t> lastSeenDataVersion_;
    std::optional<int64_t> lastSeenRowid_;
    // Stopped when a newer search begins: the running search and the page loads of its
    // generation.
    std::stop_source generationStop_;
    // Stopped with the model.
    std::stop_source lifetime_;
};

}  // namespace korvane

Q_DECLARE_METATYPE(korvane::ItemsChange)
