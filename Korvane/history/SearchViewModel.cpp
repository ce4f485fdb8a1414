/*
 * Drives the history list. It keeps the search text and the filters, turns their changes into one
 * delayed search through the clock, and runs searches, page loads and refreshes through a
 * HistoryStore. A generation counter ties each request to the list that was shown when it began:
 * each filter change and each search bumps the counter and stops the older requests' token, and
 * results of a stale generation are dropped. After a search, loadMore appends pages, and
 * refreshIfDataChanged checks the data version and then uses loadNewer and loadAdded to merge rows
 * added since. Those fall back to a full search when a page comes back full or the rowids were
 * renumbered. The selection is held across a search and trimmed to the loaded rows after every
 * change of the list.
 */
#include "Korvane/history/SearchViewModel.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/storage/ApplicationError.h"
#include "KorvaneKit/storage/HistorySearch.h"

namespace korvane {

namespace {

// Lets every completion path finish with an optional callback without a null check at each place.
void finish(const std::function<void()>& done) {
    if (done) {
        done();
    }
}

}  // namespace

// Owns a ServiceHistoryStore over the given data service and takes the calendar from
// Calendar::current.
SearchViewModel::SearchViewModel(ServiceThread& dataService, UserDefaults& defaults, Clock& clock,
                                 QObject* parent)
    : SearchViewModel(std::make_unique<ServiceHistoryStore>(dataService), nullptr, defaults, clock,
                      &Calendar::current, parent) {}

// store_ refers to `store` without owning it, so `store` must outlive the model.
SearchViewModel::SearchViewModel(HistoryStore& store, UserDefaults& defaults, Clock& clock,
                                 CalendarSource calendar, QObject* parent)
    : SearchViewModel(nullptr, &store, defaults, clock, std::move(calendar), parent) {}

// store_ binds to the owned store when one is given and otherwise dereferences `borrowed`, so one
// of the two must be set.
SearchViewModel::SearchViewModel(std::unique_ptr<HistoryStore> owned, HistoryStore* borrowed,
                                 UserDefaults& defaults, Clock& clock, CalendarSource calendar,
                                 QObject* parent)
    : QObject(parent),
      ownedStore_(std::move(owned)),
      store_(ownedStore_ ? *ownedStore_ : *borrowed),
      defaults_(defaults),
      clock_(clock),
      calendar_(std::move(calendar)),
      groupDuplicateCommands_(defaults.boolValue(groupDuplicateCommandsKey)),
      hideFailedCommands_(defaults.boolValue(hideFailedCommandsKey)) {}

// Stops both the current generation's token and the lifetime token, so statements still running
// for this model can end early.
SearchViewModel::~SearchViewModel() {
    generationStop_.request_stop();
    lifetime_.request_stop();
}

void SearchViewModel::markRequestedSearch() {
    if (!requestedSearch_) {
        requestedSearch_ = true;
        emit requestedSearchChanged();
    }
}

// Each setter calls this after its own change signal, so the flag drops as soon as the query moves
// away.
void SearchViewModel::endRequestedSearch() {
    if (requestedSearch_) {
        requestedSearch_ = false;
        emit requestedSearchChanged();
    }
}

// The order of steps that all setters share: drop the shown rows (holding the selection), announce
// the change, then schedule a search. An equal value does nothing, so repeated writes do not
// restart the delay.
void SearchViewModel::setSearch(const QString& text) {
    if (text == search_) {
        return;
    }
    search_ = text;
    leaveShownSearch();
    emit searchChanged();
    endRequestedSearch();
    scheduleSearch();
}

void SearchViewModel::setFilterSessionId(const QString& sessionId) {
    if (sessionId == filterSessionId_) {
        return;
    }
    filterSessionId_ = sessionId;
    leaveShownSearch();
    emit filterSessionIdChanged();
    endRequestedSearch();
    scheduleSearch();
}

void SearchViewModel::setFilterWorkingDirectory(const QString& directory) {
    if (directory == filterWorkingDirectory_) {
        return;
    }
    filterWorkingDirectory_ = directory;
    leaveShownSearch();
    emit filterWorkingDirectoryChanged();
    endRequestedSearch();
    scheduleSearch();
}

void SearchViewModel::setFilterDate(const std::optional<HistoryDateFilter>& filter) {
    if (filter == filterDate_) {
        return;
    }
    filterDate_ = filter;
    leaveShownSearch();
    emit filterDateChanged();
    endRequestedSearch();
    scheduleSearch();
}

// Works like the other setters, and also stores the choice in the defaults, which the constructor
// reads back.
void SearchViewModel::setGroupDuplicateCommands(bool group) {
    if (group == groupDuplicateCommands_) {
        return;
    }
    groupDuplicateCommands_ = group;
    leaveShownSearch();
    emit groupDuplicateCommandsChanged();
    endRequestedSearch();
    scheduleSearch();
    defaults_.setValue(groupDuplicateCommandsKey, group);
}

void SearchViewModel::setHideFailedCommands(bool hide) {
    if (hide == hideFailedCommands_) {
        return;
    }
    hideFailedCommands_ = hide;
    leaveShownSearch();
    emit hideFailedCommandsChanged();
    endRequestedSearch();
    scheduleSearch();
    defaults_.setValue(hideFailedCommandsKey, hide);
}

void SearchViewModel::leaveShownSearch() {
    // The loads of the rows shown (a next page, newer rows) would add rows of that search: a
    // generation of their own, which no search takes, drops them.
    ++generation_;
    generationStop_.request_stop();
    generationStop_ = std::stop_source();
    loadingMoreGeneration_.reset();
    loadedQuery_.reset();
    // Holds only the first selection of a series of changes. A second change comes after the list
    // was already emptied and would otherwise hold an empty set.
    if (!heldSelection_) {
        heldSelection_ = selectedItemIDs_;
    }
    setSelectedItemIDs({});
    // Skips the itemsChanged signal when the list is already empty.
    if (!items_.empty()) {
        replaceItems({});
    }
    setHasMore(false);
    // searching stays true through the search delay until applySearch handles the scheduled
    // search.
    setSearching(true);
}

void SearchViewModel::setSearching(bool searching) {
    if (searching == searching_) {
        return;
    }
    searching_ = searching;
    emit searchingChanged();
}

// The result follows the order of the loaded rows, not of `ids`. An id with no loaded row is
// skipped.
std::vector<HistoryItem> SearchViewModel::itemsWithIDs(const std::set<std::string>& ids) const {
    std::vector<HistoryItem> found;
    for (const auto& item : items_) {
        if (ids.contains(item.id())) {
            found.push_back(item);
        }
    }
    return found;
}

void SearchViewModel::setSelectedItemIDs(const std::set<std::string>& ids) {
    if (ids == selectedItemIDs_) {
        return;
    }
    selectedItemIDs_ = ids;
    emit selectedItemIDsChanged();
}

SearchViewModel::Query SearchViewModel::query() const {
    Query query{.text = search_,
                .sessionId = filterSessionId_,
                .pwd = filterWorkingDirectory_,
                .groupDuplicateCommands = groupDuplicateCommands_,
                .hideFailedCommands = hideFailedCommands_};
    if (filterDate_) {
        // Evaluated at every search, so that a preset follows the clock past midnight.
        const auto interval = dateInterval(*filterDate_);
        query.startDate = interval.start;
        query.endDate = interval.end;
    }
    return query;
}

HistoryDateFilter::Interval SearchViewModel::dateInterval(const HistoryDateFilter& filter) const {
    return filter.dateInterval(now(), calendar_());
}

QString SearchViewModel::title(const HistoryDateFilter& filter) const {
    return filter.title(now(), calendar_());
}

HistorySearchFilters SearchViewModel::filters(const Query& query) const {
    // The session and directory go as texts even when empty: the store reads an empty one as
    // no filter. Session starts never show; deleted rows are dropped with them.
    return HistorySearchFilters{.limit = pageSize,
                                .sessionId = query.sessionId.toStdString(),
                                .pwd = query.pwd.toStdString(),
                                .startDate = query.startDate,
                                .endDate = query.endDate,
                                .includeSessionStart = false,
                                .notUploaded = false,
                                .includeDeleted = true,
                                .groupDuplicateCommands = query.groupDuplicateCommands,
                                .hideFailedCommands = query.hideFailedCommands};
}

// Each call bumps scheduled_, and a timer callback runs the search only if no later call followed
// it. For example, three changes within searchDelay leave callbacks carrying n+1, n+2 and n+3, and
// only the last of them searches.
void SearchViewModel::scheduleSearch() {
    const uint64_t pause = ++scheduled_;
    clock_.schedule(searchDelay, this, [this, pause] {
        if (pause == scheduled_) {
            runSearch();
        }
    });
}

// Bumps generation_ itself, so a search that starts without a preceding change still invalidates
// pending page loads and refreshes.
void SearchViewModel::runSearch(std::function<void()> done) {
    const int64_t generation = ++generation_;
    // The older search and its page loads would only queue up before this one on the one
    // data service: stop them rather than wait for results nobody will see.
    generationStop_.request_stop();
    generationStop_ = std::stop_source();
    const Query query = this->query();
    emit searchStarted();
    // Always asks for the data version and the greatest rowid, which refreshIfDataChanged and
    // loadAdded compare against later.
    store_.searchHistory(
        this, generationStop_.get_token(), query.text.toStdString(), filters(query), true,
        [this, generation, query, done = std::move(done)](JobResult<HistoryPage> result) {
            // applySearch records the query captured at the start, not the current one, so the
            // loaded query always matches the rows it produced.
            applySearch(generation, query, std::move(result));
            finish(done);
        });
}

void SearchViewModel::applySearch(int64_t generation, const Query& query,
                                  JobResult<HistoryPage> result) {
    // A superseded search's result is dropped, and done still runs from the callback. A stopped
    // search fails ok(), so it is not logged.
    if (generation != generation_) {
        if (result.ok()) {
            Logger::application().debug("a newer search is running, ignoring results");
        }
        return;
    }
    if (!result.ok()) {
        // SQLite's message for a rejected full-text query can quote what was typed.
        Logger::application().error("failed to search history: {}", Private(result.errorText()));
        // A failure also throws away the held selection, so the next search starts with none
        // selected.
        loadedQuery_.reset();
        replaceItems({});
        setHasMore(false);
        heldSelection_.reset();
        setSelectedItemIDs({});
        //: Shown in place of the history list; %1 is the search text as typed.
        setError(tr("Failed to execute the search: %1").arg(query.text));
    } else {
        HistoryPage& page = *result.value;
        setError(std::nullopt);
        setErrorLoadMore(std::nullopt);
        lastSeenDataVersion_ = page.dataVersion;
        lastSeenRowid_ = page.lastRowid;
        loadedQuery_ = query;
        // A page of exactly pageSize rows may have more behind it. For example, with pageSize rows
        // back hasMore turns on, and with fewer it stays off; a result exactly pageSize long
        // therefore costs one further, empty load.
        const bool full = static_cast<int64_t>(page.items.size()) == pageSize;
        replaceItems(std::move(page.items));
        setHasMore(full);
        // The selection held from before the change wins over the current one and is used up here.
        // Either way, only IDs among the new rows survive.
        const std::set<std::string> selected =
            heldSelection_ ? *std::exchange(heldSelection_, std::nullopt) : selectedItemIDs_;
        selectAmongItems(selected);
    }
    setSearching(false);
    // Turns on after the first search, whether it failed or not, and is never turned off.
    // refreshIfDataChanged does nothing until it is on.
    if (!isLoaded_) {
        isLoaded_ = true;
        emit isLoadedChanged();
    }
}

std::vector<bool> SearchViewModel::loadedAmong(const std::vector<HistoryItem>& page) const {
    // Looked up by the page's few ids: a set of every loaded id would cost each page more
    // than the last.
    std::unordered_map<std::string_view, size_t> positions;
    for (size_t index = 0; index < page.size(); ++index) {
        positions.emplace(page[index].id(), index);
    }
    std::vector<bool> loaded(page.size(), false);
    for (const auto& item : items_) {
        if (const auto found = positions.find(item.id()); found != positions.end()) {
            loaded[found->second] = true;
        }
    }
    // A page that repeats an id answers alike for each of its rows.
    for (size_t index = 0; index < page.size(); ++index) {
        // emplace keeps the first index of a repeated id, so each duplicate reads the answer
        // stored at that index.
        loaded[index] = loaded[positions.at(page[index].id())];
    }
    return loaded;
}

void SearchViewModel::loadMore(std::function<void()> done) {
    const int64_t generation = generation_;
    // Does nothing but call done when no more rows exist, when a load for this generation is
    // already waiting, or when no list is loaded or the list is empty.
    if (!hasMore_ || loadingMoreGeneration_ == generation || !loadedQuery_ || items_.empty()) {
        finish(done);
        return;
    }
    HistorySearchFilters filters = this->filters(*loadedQuery_);
    filters.afterId = items_.back().id();
    // Marks the generation so that a second call does nothing while the first waits. The
    // completion clears the mark only if it still names this generation.
    loadingMoreGeneration_ = generation;
    store_.searchHistory(this, generationStop_.get_token(), loadedQuery_->text.toStdString(),
                         filters, false,
                         [this, generation, done = std::move(done)](JobResult<HistoryPage> result) {
                             if (loadingMoreGeneration_ == generation) {
                                 loadingMoreGeneration_.reset();
                             }
                             if (generation != generation_) {
                                 finish(done);  // a newer search began: the page is stale
                                 return;
                             }
                             // A stopped load can only come from a generation change, which the
                             // check above already returns on.
                             if (!result.ok()) {
                                 Logger::application().error("failed to load more history: {}",
                                                             Public(result.errorText()));
                                 //: The row at the end of the history list when a further page
                                 //: failed.
                                 setErrorLoadMore(tr("Failed to load more history. Try again."));
                                 finish(done);
                                 return;
                             }
                             std::vector<HistoryItem>& page = result.value->items;
                             // Skips rows already listed, such as ones that insertAdded put in
                             // while this page was loading.
                             const std::vector<bool> loaded = loadedAmong(page);
                             const int first = static_cast<int>(items_.size());
                             for (size_t index = 0; index < page.size(); ++index) {
                                 if (!loaded[index]) {
                                     items_.push_back(std::move(page[index]));
                                 }
                             }
                             const int added = static_cast<int>(items_.size()) - first;
                             if (added > 0) {
                                 emit itemsChanged({ItemsChange::Kind::pageAppended, first, added});
                             }
                             // Uses the size of the raw page, before listed rows were skipped,
                             // just as a search does.
                             setHasMore(static_cast<int64_t>(page.size()) == pageSize);
                             setErrorLoadMore(std::nullopt);
                             finish(done);
                         });
}

void SearchViewModel::refreshIfDataChanged(std::function<void()> done) {
    // Before the first search there is nothing to refresh.
    if (!isLoaded_) {
        finish(done);
        return;
    }
    // Uses the lifetime token, not the generation's, so a search that starts meanwhile does not
    // cancel the version check.
    store_.dataVersion(this, lifetime_.get_token(),
                       [this, done = std::move(done)](JobResult<int64_t> result) mutable {
                           // A failed read ends the check. A version that was not read at search
                           // time stays empty, and an empty optional is unequal to any value, so
                           // any version counts as new.
                           if (!result.ok() || lastSeenDataVersion_ == *result.value) {
                               finish(done);
                               return;
                           }
                           // Stored before the load, so that a check during it does not load
                           // the same change again.
                           lastSeenDataVersion_ = *result.value;
                           loadNewer(std::move(done));
                       });
}

void SearchViewModel::loadNewer(std::function<void()> done) {
    // Without a loaded list there is no first row to load above, so it runs a full search instead.
    if (!isLoaded_ || !loadedQuery_ || items_.empty()) {
        runSearch(std::move(done));
        return;
    }
    const Query query = *loadedQuery_;
    const int64_t generation = generation_;
    HistorySearchFilters filters = this->filters(query);
    filters.beforeId = items_.front().id();
    // Then the rows added since the list was loaded whose identifiers are older than its first
    // row: an identifier begins with the run's start, and a long run is recorded when it ends.
    auto added = [this, generation, query, done = std::move(done)]() mutable {
        loadAdded(generation, query, std::move(done));
    };
    store_.searchHistory(
        this, generationStop_.get_token(), query.text.toStdString(), filters, false,
        [this, generation, query, added = std::move(added)](JobResult<HistoryPage> result) mutable {
            // A failed or stopped load still goes on to loadAdded, which checks the generation
            // itself and calls done.
            if (!result.ok()) {
                if (!isCancellation(result.error)) {
                    Logger::application().error("failed to load newer history: {}",
                                                Public(result.errorText()));
                }
                added();
                return;
            }
            applyNewer(generation, query, std::move(result.value->items), std::move(added));
        });
}

void SearchViewModel::loadAdded(int64_t generation, const Query& query,
                                std::function<void()> done) {
    // Needs the rowid seen at search time. Without it, with an empty list or with a newer
    // generation, only done runs.
    if (generation != generation_ || !lastSeenRowid_ || items_.empty()) {
        finish(done);
        return;
    }
    const int64_t since = *lastSeenRowid_;
    HistorySearchFilters filters = this->filters(query);
    // The store skips the row search and answers with an empty page when the greatest rowid has
    // not risen above `since`.
    filters.addedAfterRowid = since;
    store_.searchHistory(
        this, generationStop_.get_token(), query.text.toStdString(), filters, true,
        [this, generation, query, since,
         done = std::move(done)](JobResult<HistoryPage> result) mutable {
            if (!result.ok()) {
                if (!isCancellation(result.error)) {
                    Logger::application().error("failed to load added history: {}",
                                                Public(result.errorText()));
                }
                finish(done);
                return;
            }
            if (generation != generation_) {
                finish(done);
                return;
            }
            HistoryPage& page = *result.value;
            // A greatest rowid below the one seen means the rows were numbered anew (the file
            // was rebuilt): only a search knows what is new now. A full page may leave out
            // further added rows.
            if ((page.lastRowid && *page.lastRowid < since) ||
                static_cast<int64_t>(page.items.size()) == pageSize) {
                runSearch(std::move(done));
                return;
            }
            // lastSeenRowid_ only moves forward, so the next check asks only for rows after this
            // one. For example, seen 500 and reported 507 make 507 the next `since`.
            if (page.lastRowid && (!lastSeenRowid_ || *lastSeenRowid_ < *page.lastRowid)) {
                lastSeenRowid_ = page.lastRowid;
            }
            insertAdded(query, std::move(page.items));
            finish(done);
        });
}

void SearchViewModel::insertAdded(const Query& query, std::vector<HistoryItem> rows) {
    std::unordered_set<std::string> known;
    for (const auto& item : items_) {
        known.insert(item.id());
    }
    // The list is ordered by identifier, newest first.
    const auto placeOf = [this](const std::string& id) {
        // With the descending comparator, lower_bound finds the first row whose id is not greater
        // than the new one. For example, ids c, b, a and a new id bb give the position of b, so bb
        // goes in between c and b.
        return std::lower_bound(
            items_.begin(), items_.end(), id,
            [](const HistoryItem& item, const std::string& wanted) { return item.id() > wanted; });
    };
    for (auto& row : rows) {
        if (known.contains(row.id())) {
            continue;
        }
        // With grouping, one row stands for each command. An older listed run of the same command
        // is removed before the new row goes in, while a newer listed run keeps its place and the
        // new row is skipped.
        if (query.groupDuplicateCommands) {
            const auto listed = std::find_if(
                items_.begin(), items_.end(),
                [&row](const HistoryItem& item) { return item.cmdCleaned() == row.cmdCleaned(); });
            if (listed != items_.end()) {
                if (listed->id() > row.id()) {
                    continue;  // a newer run stands for the command
                }
                const int at = static_cast<int>(listed - items_.begin());
                // The removed id leaves `known`, so a later row with that id is not skipped as
                // listed.
                known.erase(listed->id());
                items_.erase(listed);
                emit itemsChanged({ItemsChange::Kind::rowsRemoved, at, 1});
            }
        }
        if (hasMore_ && !items_.empty() && row.id() < items_.back().id()) {
            continue;  // a later page brings it
        }
        const auto place = placeOf(row.id());
        const int at = static_cast<int>(place - items_.begin());
        known.insert(row.id());
        items_.insert(place, std::move(row));
        emit itemsChanged({ItemsChange::Kind::rowsInserted, at, 1});
    }
    // Drops selected IDs whose rows were removed by grouping.
    keepSelectedInItems();
}

void SearchViewModel::applyNewer(int64_t generation, const Query& query,
                                 std::vector<HistoryItem> rows, std::function<void()> done) {
    // Here done is the loadAdded step, so that step follows every newer-row load, including a
    // stale or empty one.
    if (generation != generation_ || rows.empty()) {
        finish(done);
        return;
    }
    if (static_cast<int64_t>(rows.size()) == pageSize) {
        // More newer rows may lie between this page and the list: search the first page anew.
        runSearch(std::move(done));
        return;
    }
    if (query.groupDuplicateCommands) {
        // A new run of a listed command moves that command to the top: its older row leaves.
        std::unordered_set<std::string> commands;
        for (const auto& row : rows) {
            commands.insert(row.cmdCleaned());
        }
        // Walks backwards and removes each stretch of adjacent matches with one erase. Each signal
        // therefore names a contiguous range whose rows before it keep their indexes. For example,
        // matches at 2, 3 and 6 emit (6, 1) and then (2, 2).
        for (int index = static_cast<int>(items_.size()) - 1; index >= 0;) {
            if (!commands.contains(items_[index].cmdCleaned())) {
                --index;
                continue;
            }
            int first = index;
            while (first > 0 && commands.contains(items_[first - 1].cmdCleaned())) {
                --first;
            }
            items_.erase(items_.begin() + first, items_.begin() + index + 1);
            emit itemsChanged({ItemsChange::Kind::rowsRemoved, first, index - first + 1});
            index = first - 1;
        }
    }
    // Rows already listed are skipped. The rest go in front in the page's own order, newest first.
    std::unordered_set<std::string> known;
    for (const auto& item : items_) {
        known.insert(item.id());
    }
    std::vector<HistoryItem> fresh;
    for (auto& row : rows) {
        if (!known.contains(row.id())) {
            fresh.push_back(std::move(row));
        }
    }
    if (!fresh.empty()) {
        const int count = static_cast<int>(fresh.size());
        items_.insert(items_.begin(), std::make_move_iterator(fresh.begin()),
                      std::make_move_iterator(fresh.end()));
        emit itemsChanged({ItemsChange::Kind::rowsInFront, 0, count});
    }
    keepSelectedInItems();
    finish(done);
}

// Like the other setters here, it emits only when the value actually changes.
void SearchViewModel::setError(std::optional<QString> error) {
    if (error == error_) {
        return;
    }
    error_ = std::move(error);
    emit errorChanged();
}

void SearchViewModel::setErrorLoadMore(std::optional<QString> error) {
    if (error == errorLoadMore_) {
        return;
    }
    errorLoadMore_ = std::move(error);
    emit errorLoadMoreChanged();
}

void SearchViewModel::setHasMore(bool hasMore) {
    if (hasMore == hasMore_) {
        return;
    }
    hasMore_ = hasMore;
    emit hasMoreChanged();
}

// Always emits, even when an empty list replaces an empty one. The change covers the whole new
// count.
void SearchViewModel::replaceItems(std::vector<HistoryItem> items) {
    items_ = std::move(items);
    emit itemsChanged({ItemsChange::Kind::newFirstPage, 0, static_cast<int>(items_.size())});
}

void SearchViewModel::showRemainingRuns(const Query& searched, std::vector<HistoryItem> runs) {
    // A newer search already shows what is true; the runs answer an older one.
    if (!loadedQuery_ || *loadedQuery_ != searched || !searched.groupDuplicateCommands) {
        return;
    }
    for (auto& run : runs) {
        // A run is skipped when its id or its command is already listed, which keeps one row per
        // command.
        const bool listed = std::any_of(items_.begin(), items_.end(), [&run](const auto& item) {
            return item.id() == run.id() || item.cmdCleaned() == run.cmdCleaned();
        });
        if (listed) {
            continue;
        }
        // Newest first by id, as the search orders them.
        const auto place = std::find_if(items_.begin(), items_.end(),
                                        [&run](const auto& item) { return item.id() < run.id(); });
        // Past the end means every listed row is newer. The run is appended there only when no
        // further page exists.
        if (place == items_.end() && hasMore_) {
            continue;  // a later page brings it
        }
        const int first = static_cast<int>(place - items_.begin());
        items_.insert(place, std::move(run));
        emit itemsChanged({ItemsChange::Kind::rowsInserted, first, 1});
    }
}

void SearchViewModel::pruneDeleted(const std::set<std::string>& ids) {
    // Uses the same backward range removal as applyNewer, so the indexes in each signal stay
    // valid.
    for (int index = static_cast<int>(items_.size()) - 1; index >= 0;) {
        if (!ids.contains(items_[index].id())) {
            --index;
            continue;
        }
        int first = index;
        while (first > 0 && ids.contains(items_[first - 1].id())) {
            --first;
        }
        items_.erase(items_.begin() + first, items_.begin() + index + 1);
        emit itemsChanged({ItemsChange::Kind::rowsRemoved, first, index - first + 1});
        index = first - 1;
    }
    std::set<std::string> kept;
    // set_difference needs both ranges sorted, which std::set guarantees.
    std::set_difference(selectedItemIDs_.begin(), selectedItemIDs_.end(), ids.begin(), ids.end(),
                        std::inserter(kept, kept.end()));
    setSelectedItemIDs(kept);
}

void SearchViewModel::keepSelectedInItems() {
    selectAmongItems(selectedItemIDs_);
}

// Keeps only the IDs that have a loaded row. setSelectedItemIDs emits only when the result
// differs.
void SearchViewModel::selectAmongItems(const std::set<std::string>& ids) {
    if (ids.empty()) {
        setSelectedItemIDs({});
        return;
    }
    std::unordered_set<std::string> loaded;
    for (const auto& item : items_) {
        loaded.insert(item.id());
    }
    std::set<std::string> kept;
    for (const auto& id : ids) {
        if (loaded.contains(id)) {
            kept.insert(id);
        }
    }
    setSelectedItemIDs(kept);
}

void SearchViewModel::loadRunStats(QObject* receiver, std::stop_token stop, const HistoryItem& run,
                                   int64_t limit,
                                   std::function<void(JobResult<CommandRuns>)> done) {
    // The caller's receiver and stop token go straight to the store, so the caller decides when
    // the request ends, not the model's generation.
    store_.commandRuns(receiver, std::move(stop), run.id(), run.cmdCleaned(), limit,
                       std::move(done));
}

}  // namespace korvane
