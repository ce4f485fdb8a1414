/*
 * Presents the SearchViewModel's loaded runs to a Qt view, either as a flat list of runs or, in
 * compact mode, as a tree of day sections whose children are runs. In both modes up to two footer
 * rows follow the content: a load-more error and a Load More row. The model keeps ids_ and
 * measures_ aligned index for index with the view model's items, and in compact mode days_, where
 * each day names a first position and a count into those items. Changes from the view model arrive
 * through itemsChanged and showFooter. These turn each change into Qt insert, remove, reset or
 * layout notifications, bracketed by rowsAboutToChange and rowsChanged. Row presentations and each
 * run's start of day are memoized by run id.
 */
#include "Korvane/history/HistoryListModel.h"

#include <algorithm>
#include <limits>

#include "Korvane/history/HistoryCopy.h"
#include "Korvane/history/HistoryFormatters.h"

namespace korvane {
namespace {

// The internal id of a top-level row; a run inside a day holds its day's row + 1.
constexpr quintptr topLevel = 0;

// The ids keep the items' order, so position N in ids_ always names items[N].
std::vector<std::string> idsOf(const std::vector<HistoryItem>& items) {
    std::vector<std::string> ids;
    ids.reserve(items.size());
    for (const auto& item : items) {
        ids.push_back(item.id());
    }
    return ids;
}

// A day section is found again after regrouping by this key: its start, in whole seconds since
// 1970.
std::string dayKey(const HistoryDay& day) {
    return std::to_string(secondsSince1970(day.id));
}

}  // namespace

// Starts out matching the view model's current rows and footer state, with no heights measured.
HistoryListModel::HistoryListModel(SearchViewModel& model, std::string home, QObject* parent)
    : QAbstractItemModel(parent), model_(model), home_(std::move(home)) {
    takeIds(idsOf(model_.items()));
    loadMoreShown_ = model_.hasMore();
    // The error row is shown only while more runs may still load, matching applyFooter.
    errorShown_ = loadMoreShown_ && model_.errorLoadMore().has_value();
    connect(&model_, &SearchViewModel::itemsChanged, this, &HistoryListModel::itemsChanged);
    connect(&model_, &SearchViewModel::hasMoreChanged, this, &HistoryListModel::showFooter);
    connect(&model_, &SearchViewModel::errorLoadMoreChanged, this, &HistoryListModel::showFooter);
}

// Switching modes changes the tree's shape, so the model is reset. Cached presentations depend on
// compact_ and are dropped. Measured heights no longer fit the new row layout, so they are
// blanked.
void HistoryListModel::setCompact(bool compact) {
    if (compact == compact_) {
        return;
    }
    beginResetModel();
    compact_ = compact;
    presentations_.clear();
    ++presentationGeneration_;
    forgetMeasuredHeights();
    // days_ stays empty in flat mode, so footerStart() counts runs there.
    days_ = compact_ ? groups() : std::vector<HistoryDay>();
    endResetModel();
}

// Groups the loaded items by day. Each run's start of day is computed once per id and cached in
// dayKeys_; a later call returns the cached value, and a run without a timestamp stays without a
// day.
std::vector<HistoryDay> HistoryListModel::groups() const {
    return groupHistoryByDay(
        model_.items(),
        [this, calendar = model_.calendar()](const HistoryItem& item) -> std::optional<Date> {
            auto [cached, inserted] = dayKeys_.try_emplace(item.id());
            if (inserted && item.timestamp()) {
                cached->second = calendar.startOfDay(*item.timestamp());
            }
            return cached->second;
        });
}

// Listeners see the whole change between rowsAboutToChange and rowsChanged.
void HistoryListModel::itemsChanged(const ItemsChange& change) {
    emit rowsAboutToChange();
    applyItemsChange(change);
    emit rowsChanged();
}

void HistoryListModel::showFooter() {
    emit rowsAboutToChange();
    applyFooter();
    emit rowsChanged();
}

// A new first page replaces everything. measures_ is cleared before takeIds, so no height from the
// previous search is carried over, even for runs with the same id.
void HistoryListModel::applyItemsChange(const ItemsChange& change) {
    if (change.kind == ItemsChange::Kind::newFirstPage) {
        beginResetModel();
        // The same run may carry other matches in another search.
        presentations_.clear();
        ++presentationGeneration_;
        measures_.clear();
        takeIds(idsOf(model_.items()));
        days_ = compact_ ? groups() : std::vector<HistoryDay>();
        endResetModel();
        emit firstPageShown();
        return;
    }
    // In compact mode an insert or removal can split, merge or shift day sections, so the grouping
    // is redone from the full id list.
    if (compact_) {
        regroupCompact(idsOf(model_.items()));
        return;
    }
    // With a count of 0, `last` is first - 1, but the early return below keeps it from being used.
    const int last = change.first + change.count - 1;
    if (change.count <= 0) {
        return;
    }
    if (change.kind == ItemsChange::Kind::rowsRemoved) {
        // The same range leaves ids_ and measures_, keeping both aligned with items.
        beginRemoveRows({}, change.first, last);
        ids_.erase(ids_.begin() + change.first, ids_.begin() + last + 1);
        measures_.erase(measures_.begin() + change.first, measures_.begin() + last + 1);
        endRemoveRows();
    } else {
        beginInsertRows({}, change.first, last);
        // Only the new rows: copying every loaded id would make each page cost more.
        const auto& items = model_.items();
        std::vector<std::string> inserted;
        inserted.reserve(static_cast<size_t>(change.count));
        for (int row = change.first; row <= last; ++row) {
            inserted.push_back(items[static_cast<size_t>(row)].id());
        }
        ids_.insert(ids_.begin() + change.first, std::make_move_iterator(inserted.begin()),
                    std::make_move_iterator(inserted.end()));
        // New rows start unmeasured, so measuredHeight reports 0 for them until the view sets one.
        measures_.insert(measures_.begin() + change.first, static_cast<size_t>(change.count),
                         Measure{});
        endInsertRows();
    }
}

// Keeps the measured heights of the longest common prefix of old and new ids. Shrinking to that
// prefix and then growing blanks the rest. Old [a,b,c] and new [a,b,d,e] keep a's and b's heights
// and leave slots 2 and 3 blank.
void HistoryListModel::takeIds(std::vector<std::string> ids) {
    size_t kept = 0;
    while (kept < ids.size() && kept < ids_.size() && kept < measures_.size() &&
           ids[kept] == ids_[kept]) {
        ++kept;
    }
    measures_.resize(kept);
    measures_.resize(ids.size());
    ids_ = std::move(ids);
}

// A height is valid only at the width it was measured at; 0 tells the caller to measure again.
int HistoryListModel::measuredHeight(const QModelIndex& index, int width) const {
    const auto position = itemPosition(index);
    if (!position || *position >= measures_.size() || measures_[*position].width != width) {
        return 0;
    }
    return measures_[*position].height;
}

// measures_ is a cache that const readers fill. Indexes that are not runs, or lie outside it, are
// ignored.
void HistoryListModel::setMeasuredHeight(const QModelIndex& index, int width, int height) const {
    if (const auto position = itemPosition(index); position && *position < measures_.size()) {
        measures_[*position] = {width, height};
    }
}

void HistoryListModel::forgetMeasuredHeights() const {
    std::fill(measures_.begin(), measures_.end(), Measure{});
}

// A pure append is detected and reported as row inserts. In that case every old day is unchanged,
// the last day may only grow, and the old ids are a prefix of the new ones. Any other change
// becomes a layout change.
void HistoryListModel::regroupCompact(std::vector<std::string> ids) {
    std::vector<HistoryDay> days = groups();
    // A page appended: the last day may grow and new days follow it.
    bool appended = !days_.empty() && days.size() >= days_.size();
    for (size_t index = 0; appended && index < days_.size(); ++index) {
        const bool last = index + 1 == days_.size();
        appended = days[index].id == days_[index].id && days[index].first == days_[index].first &&
                   (last ? days[index].count >= days_[index].count
                         : days[index].count == days_[index].count);
    }
    if (appended) {
        // Groups can agree while runs inside them changed order, so the ids themselves must also
        // match as a prefix.
        for (size_t index = 0; appended && index < ids_.size(); ++index) {
            appended = ids[index] == ids_[index];
        }
    }
    if (appended) {
        takeIds(std::move(ids));
        const int last = static_cast<int>(days_.size()) - 1;
        // If the last day had 3 runs and now has 5, rows 3 and 4 are inserted under it.
        const int grown = static_cast<int>(days[last].count - days_[last].count);
        if (grown > 0) {
            const int count = static_cast<int>(days_[last].count);
            // days_[last].count changes only inside the begin/end pair, so rowCount gives the old
            // count when beginInsertRows is called.
            beginInsertRows(index(last, 0), count, count + grown - 1);
            days_[last].count = days[last].count;
            endInsertRows();
        }
        // New days go after the old last day. The footer rows sit after them and move down.
        if (days.size() > days_.size()) {
            beginInsertRows({}, static_cast<int>(days_.size()), static_cast<int>(days.size()) - 1);
            days_ = std::move(days);
            endInsertRows();
        }
        return;
    }
    // Anything else moves every row the view holds on to, found again by its run or day.
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    std::vector<Place> places;
    places.reserve(before.size());
    for (const QModelIndex& index : before) {
        places.push_back(placeOf(index));
    }
    takeIds(std::move(ids));
    days_ = std::move(days);
    QModelIndexList after;
    after.reserve(before.size());
    for (const Place& place : places) {
        after.push_back(indexOfPlace(place));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

// The error row sits at footerStart() and the Load More row follows it. The error row is removed
// first, then Load More is toggled, then the error row is added. Each step is bracketed so that
// rowCount matches Qt's expectations at every step.
void HistoryListModel::applyFooter() {
    const bool more = model_.hasMore();
    const bool error = more && model_.errorLoadMore().has_value();
    if (errorShown_ && !error) {
        beginRemoveRows({}, footerStart(), footerStart());
        errorShown_ = false;
        endRemoveRows();
    }
    if (loadMoreShown_ != more) {
        // While the error row stays shown, Load More is one row below it.
        const int row = footerStart() + (errorShown_ ? 1 : 0);
        if (more) {
            beginInsertRows({}, row, row);
        } else {
            beginRemoveRows({}, row, row);
        }
        loadMoreShown_ = more;
        more ? endInsertRows() : endRemoveRows();
    }
    if (!errorShown_ && error) {
        beginInsertRows({}, footerStart(), footerStart());
        errorShown_ = true;
        endInsertRows();
    } else if (error) {
        // Another failure text.
        const QModelIndex row = index(footerStart(), 0);
        emit dataChanged(row, row);
    }
}

// The first footer row follows the last top-level content row: the day sections in compact mode,
// the runs otherwise.
int HistoryListModel::footerStart() const {
    return static_cast<int>(compact_ ? days_.size() : ids_.size());
}

// Children of a day (non-zero internal id) are always runs. An invalid index is treated as a run
// as well.
HistoryListModel::RowKind HistoryListModel::kind(const QModelIndex& index) const {
    if (!index.isValid()) {
        return RowKind::run;
    }
    if (index.internalId() != topLevel) {
        return RowKind::run;
    }
    const int footer = index.row() - footerStart();
    if (footer < 0) {
        return compact_ ? RowKind::day : RowKind::run;
    }
    return footer == 0 && errorShown_ ? RowKind::loadMoreError : RowKind::loadMore;
}

// Maps an index to a position in items. A flat top-level row is its own position. A child row is
// its day's first position plus its row, so row 3 of a day starting at 10 is position 13. In
// compact mode a top-level row is a day, not a run.
std::optional<size_t> HistoryListModel::itemPosition(const QModelIndex& index) const {
    if (!index.isValid() || index.row() < 0) {
        return std::nullopt;
    }
    const auto row = static_cast<size_t>(index.row());
    if (index.internalId() == topLevel) {
        if (compact_ || row >= ids_.size()) {
            return std::nullopt;
        }
        return row;
    }
    // The internal id holds the parent day's row + 1, as index() sets it.
    const size_t day = index.internalId() - 1;
    if (day >= days_.size() || row >= days_[day].count) {
        return std::nullopt;
    }
    return days_[day].first + row;
}

// The id check makes an index taken while the view model's items and ids_ disagree yield null
// instead of another run.
const HistoryItem* HistoryListModel::item(const QModelIndex& index) const {
    const auto position = itemPosition(index);
    const auto& items = model_.items();
    if (!position || *position >= items.size() || items[*position].id() != ids_[*position]) {
        return nullptr;
    }
    return &items[*position];
}

// Presentations are built lazily and cached by run id. Rows that are not runs share one empty
// presentation.
const HistoryRowPresentation& HistoryListModel::presentation(const QModelIndex& index) const {
    static const HistoryRowPresentation none;
    const HistoryItem* run = item(index);
    if (run == nullptr) {
        return none;
    }
    auto found = presentations_.find(run->id());
    if (found == presentations_.end()) {
        found =
            presentations_.emplace(run->id(), HistoryRowPresentation::make(*run, compact_, home_))
                .first;
    }
    return found->second;
}

// Worked out on every call against the view model's current time, so it is never cached.
QString HistoryListModel::timeTooltip(const QModelIndex& index) const {
    const HistoryItem* run = item(index);
    return run != nullptr ? HistoryRowPresentation::timeTooltip(*run, model_.now()) : QString();
}

// kind() returns day only for rows below footerStart() in compact mode, so the row indexes days_
// within bounds.
std::optional<HistoryDay> HistoryListModel::day(const QModelIndex& index) const {
    if (kind(index) != RowKind::day) {
        return std::nullopt;
    }
    return days_[static_cast<size_t>(index.row())];
}

QString HistoryListModel::dayHeader(const QModelIndex& index) const {
    const auto found = day(index);
    return found ? history_format::dayHeader(found->id, model_.now(), model_.calendar())
                 : QString();
}

// Returns an invalid index for an id that is not loaded.
QModelIndex HistoryListModel::indexOf(const std::string& id) const {
    const auto found = std::find(ids_.begin(), ids_.end(), id);
    if (found == ids_.end()) {
        return {};
    }
    return indexOfPlace({RowKind::run, id});
}

// Walks the runs in list order and closes a range at each unselected run and at each day boundary.
// In flat mode ids [a,b,c,d] with {a,b,d} selected give ranges 0–1 and 3–3.
QItemSelection HistoryListModel::selection(const std::set<std::string>& ids) const {
    QItemSelection selection;
    if (ids.empty()) {
        return selection;
    }
    // One range per run of neighbouring selected rows under one parent.
    constexpr size_t none = std::numeric_limits<size_t>::max();
    size_t rangeStart = none;
    const auto close = [&](size_t end) {
        if (rangeStart != none) {
            selection.append(
                QItemSelectionRange(indexOfPosition(rangeStart), indexOfPosition(end - 1)));
            rangeStart = none;
        }
    };
    size_t day = 0;
    for (size_t position = 0; position < ids_.size(); ++position) {
        if (compact_) {
            // A day boundary ends a range: its rows have another parent.
            while (day + 1 < days_.size() && days_[day + 1].first <= position) {
                ++day;
                close(position);
            }
        }
        if (ids.contains(ids_[position])) {
            if (rangeStart == none) {
                rangeStart = position;
            }
        } else {
            close(position);
        }
    }
    // Closes a range that reaches the last run.
    close(ids_.size());
    return selection;
}

// Callers pass positions of loaded runs. In compact mode this needs a day starting at or before
// the position, or the step back leaves days_.
QModelIndex HistoryListModel::indexOfPosition(size_t position) const {
    if (!compact_) {
        return index(static_cast<int>(position), 0);
    }
    // The day whose runs hold the position: the last one starting at or before it.
    const auto day = std::upper_bound(days_.begin(), days_.end(), position,
                                      [](size_t value, const HistoryDay& candidate) {
                                          return value < candidate.first;
                                      }) -
                     1;
    const int dayRow = static_cast<int>(day - days_.begin());
    return index(static_cast<int>(position - day->first), 0, index(dayRow, 0));
}

// Every run index in display order, with day rows and footers left out.
std::vector<QModelIndex> HistoryListModel::runIndexes() const {
    std::vector<QModelIndex> indexes;
    indexes.reserve(ids_.size());
    if (!compact_) {
        for (size_t row = 0; row < ids_.size(); ++row) {
            indexes.push_back(index(static_cast<int>(row), 0));
        }
        return indexes;
    }
    for (size_t day = 0; day < days_.size(); ++day) {
        const QModelIndex parent = index(static_cast<int>(day), 0);
        for (size_t row = 0; row < days_[day].count; ++row) {
            indexes.push_back(index(static_cast<int>(row), 0, parent));
        }
    }
    return indexes;
}

// Indexes that are not runs are dropped. Duplicates are removed and the positions sorted, so the
// copies come back in list order whatever order the selection holds.
std::vector<HistoryItem> HistoryListModel::items(const QModelIndexList& indexes) const {
    std::vector<size_t> positions;
    for (const QModelIndex& index : indexes) {
        if (item(index) != nullptr) {
            positions.push_back(*itemPosition(index));
        }
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    std::vector<HistoryItem> runs;
    runs.reserve(positions.size());
    for (const size_t position : positions) {
        runs.push_back(model_.items()[position]);
    }
    return runs;
}

// Runs are keyed by id and days by dayKey. Footer rows carry only their kind, since at most one of
// each exists.
HistoryListModel::Place HistoryListModel::placeOf(const QModelIndex& index) const {
    if (const auto position = itemPosition(index)) {
        return {RowKind::run, ids_[*position]};
    }
    const RowKind rowKind = kind(index);
    if (rowKind == RowKind::day) {
        return {rowKind, dayKey(days_[static_cast<size_t>(index.row())])};
    }
    return {rowKind, {}};
}

// Runs and days are found by linear search over the current ids_ and days_.
QModelIndex HistoryListModel::indexOfPlace(const Place& place) const {
    switch (place.kind) {
        case RowKind::run: {
            const auto found = std::find(ids_.begin(), ids_.end(), place.key);
            if (found == ids_.end()) {
                return {};
            }
            return indexOfPosition(static_cast<size_t>(found - ids_.begin()));
        }
        case RowKind::day:
            for (size_t row = 0; row < days_.size(); ++row) {
                if (dayKey(days_[row]) == place.key) {
                    return index(static_cast<int>(row), 0);
                }
            }
            return {};
        case RowKind::loadMoreError:
            return errorShown_ ? index(footerStart(), 0) : QModelIndex();
        case RowKind::loadMore:
            return loadMoreShown_ ? index(footerStart() + (errorShown_ ? 1 : 0), 0) : QModelIndex();
    }
    return {};
}

// rowCount(parent) is 0 for anything but a day row, so no index is made under a run or footer row.
QModelIndex HistoryListModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0 || row >= rowCount(parent)) {
        return {};
    }
    if (!parent.isValid()) {
        return createIndex(row, 0, topLevel);
    }
    // Adding 1 keeps a child's id apart from topLevel (0), including for the day at row 0.
    return createIndex(row, 0, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex HistoryListModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == topLevel) {
        return {};
    }
    // The parent day's row is recovered from the child's internal id.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, topLevel);
}

// The top level holds the content rows plus each footer row that is shown.
int HistoryListModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return footerStart() + (errorShown_ ? 1 : 0) + (loadMoreShown_ ? 1 : 0);
    }
    // Only a day row has children; its count is the number of runs in that day.
    if (parent.column() != 0 || parent.internalId() != topLevel || kind(parent) != RowKind::day) {
        return 0;
    }
    return static_cast<int>(days_[static_cast<size_t>(parent.row())].count);
}

int HistoryListModel::columnCount(const QModelIndex&) const {
    return 1;
}

// kindRole answers for every row kind, before any display-role check.
QVariant HistoryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const RowKind rowKind = kind(index);
    if (role == kindRole) {
        return static_cast<int>(rowKind);
    }
    if (role == idRole) {
        const HistoryItem* run = item(index);
        return run != nullptr ? QString::fromStdString(run->id()) : QVariant();
    }
    // Screen readers get the same text as the display.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) {
        return {};
    }
    switch (rowKind) {
        case RowKind::run: {
            const HistoryItem* run = item(index);
            return run != nullptr ? QString::fromStdString(run->cmdCleaned()) : QVariant();
        }
        case RowKind::day:
            return dayHeader(index);
        case RowKind::loadMoreError:
            return model_.errorLoadMore().value_or(QString());
        case RowKind::loadMore:
            //: The last row of the History list while older runs may follow
            return tr("Load More…");
    }
    return {};
}

Qt::ItemFlags HistoryListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // Day headers and the footer rows cannot be selected.
    switch (kind(index)) {
        case RowKind::day:
            return Qt::ItemIsEnabled;
        case RowKind::loadMoreError:
        case RowKind::loadMore:
            return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
        case RowKind::run:
            break;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
           Qt::ItemNeverHasChildren;
}

// Only the top level loads more, and only while fetchingAllowed_ is set and the view model may
// hold more runs.
bool HistoryListModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && fetchingAllowed_ && model_.hasMore();
}

void HistoryListModel::fetchMore(const QModelIndex& parent) {
    if (!parent.isValid() && fetchingAllowed_) {
        model_.loadMore();
    }
}

QStringList HistoryListModel::mimeTypes() const {
    return {QStringLiteral("text/plain"), QString::fromLatin1(HistoryCopy::commandsMimeType)};
}

// Indexes that hold no run yield no data.
QMimeData* HistoryListModel::mimeData(const QModelIndexList& indexes) const {
    const auto runs = items(indexes);
    if (runs.empty()) {
        return nullptr;
    }
    // The view takes the data over.
    return HistoryCopy::commandsMimeData(runs).release();
}

// Dragging offers only a copy, so runs never leave the list by a drag.
Qt::DropActions HistoryListModel::supportedDragActions() const {
    return Qt::CopyAction;
}

}  // namespace korvane
