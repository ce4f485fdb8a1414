#pragma once

#include <QAbstractItemModel>
#include <QItemSelection>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Korvane/history/HistoryDay.h"
#include "Korvane/history/HistoryRowPresentation.h"
#include "Korvane/history/SearchViewModel.h"

namespace korvane {

// The rows of the History list over a window's search model: one row per loaded run, or in
// compact mode one unselectable header row per day (HistoryDay) whose children are that day's
// runs; then, while more pages may follow, the unselectable footer rows: the error of the
// latest page (while there is one) and "Load More…". It follows the search model's change
// reports: a new first page resets it; newer rows, pages and deletions are row inserts and
// removals (or, between days in compact mode, a layout change that moves every persistent
// index along), so that the view keeps its scroll position and selection. The view's
// fetchMore() loads the next page. Row presentations and day keys are cached per run id.
class HistoryListModel : public QAbstractItemModel {
    Q_OBJECT

  public:
    enum class RowKind { run, day, loadMoreError, loadMore };
    enum Role { kindRole = Qt::UserRole + 1, idRole };

    // `model` must outlive the list model; `home` is the folder rows abbreviate to "~".
    HistoryListModel(SearchViewModel& model, std::string home, QObject* parent = nullptr);

    bool isCompact() const { return compact_; }
    // Switches between flat rows and day sections; resets the model.
    void setCompact(bool compact);

    RowKind kind(const QModelIndex& index) const;
    // Qt's tree view fetches more on every layout of its root, not only when the last row
    // comes into view: the view holds fetching back while it lays out its rows.
    void setFetchingAllowed(bool allowed) { fetchingAllowed_ = allowed; }
    // The run of a run row, else null.
    const HistoryItem* item(const QModelIndex& index) const;
    // The presentation of a run row (built once per run, search and mode).
    const HistoryRowPresentation& presentation(const QModelIndex& index) const;
    // Changes whenever the presentations are built anew (a new first page, another mode): a
    // row drawn before shows another search's matches.
    int presentationGeneration() const { return presentationGeneration_; }
    // The tooltip of a run row's time column, relative to the search model's clock now.
    QString timeTooltip(const QModelIndex& index) const;
    // The day of a day row.
    std::optional<HistoryDay> day(const QModelIndex& index) const;
    // The header text of a day row.
    QString dayHeader(const QModelIndex& index) const;
    // The row of the loaded run `id`, invalid when it is not loaded.
    QModelIndex indexOf(const std::string& id) const;
    // The rows of the loaded runs among `ids`, as ranges of neighbouring rows.
    QItemSelection selection(const std::set<std::string>& ids) const;
    // The height the view measured for the run row `index` at `width`, kept with the row
    // across inserts and removals so that a relayout after a page need not measure the rows
    // again; 0 when it has none at that width.
    int measuredHeight(const QModelIndex& index, int width) const;
    void setMeasuredHeight(const QModelIndex& index, int width, int height) const;
    // Forgets every measured height (fonts or style changed).
    void forgetMeasuredHeights() const;
    // The rows of all loaded runs, in list order.
    std::vector<QModelIndex> runIndexes() const;
    // The loaded runs of `indexes` (other rows left out), in list order.
    std::vector<HistoryItem> items(const QModelIndexList& indexes) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // True while more pages may follow and fetching is allowed.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

  signals:
    // Around every change of the rows: the view's selection may pass through states that are
    // not the search model's while it lasts.
    void rowsAboutToChange();
    void rowsChanged();
    // A search replaced every row (after the reset): its results start at the top.
    void firstPageShown();

  private:
    struct Place {
        RowKind kind;
        std::string key;  // a run's id, a day's id in seconds, or the footer's name
    };

    void itemsChanged(const ItemsChange& change);
    void applyItemsChange(const ItemsChange& change);
    void showFooter();
    void applyFooter();
    void regroupCompact(std::vector<std::string> ids);
    // Takes the ids of the search model's rows, keeping the measures of the rows that stayed
    // in front.
    void takeIds(std::vector<std::string> ids);
    std::vector<HistoryDay> groups() const;
    std::optional<size_t> itemPosition(const QModelIndex& index) const;
    QModelIndex indexOfPosition(size_t position) const;
    int footerStart() const;
    Place placeOf(const QModelIndex& index) const;
    QModelIndex indexOfPlace(const Place& place) const;

    SearchViewModel& model_;
    std::string home_;
    bool compact_ = false;
    // The ids of the rows as the view knows them, which the search model has already changed
    // when it reports a change.
    std::vector<std::string> ids_;
    struct Measure {
        int width = 0;
        int height = 0;
    };
    // One for each of ids_, in the same order.
    mutable std::vector<Measure> measures_;
    std::vector<HistoryDay> days_;
    bool loadMoreShown_ = false;
    bool errorShown_ = false;
    bool fetchingAllowed_ = true;
    mutable std::unordered_map<std::string, std::optional<Date>> dayKeys_;
    mutable std::unordered_map<std::string, HistoryRowPresentation> presentations_;
    int presentationGeneration_ = 0;
};

}  // namespace korvane
