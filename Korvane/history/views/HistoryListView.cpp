/*
 * Shows the history model as a headerless tree with no indentation, keeping the top-level day rows
 * expanded in compact mode after resets, layout changes and top-level inserts. Each pass of
 * doItemsLayout pauses the model's fetching and reuses one style option for every row it measures.
 * A layout is scheduled again when the viewport width, font, palette or style changes. A left
 * click or Return on the load-more row fetches the next page, and a double-click on a run row
 * emits runActivated.
 */
#include "Korvane/history/views/HistoryListView.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace korvane {

HistoryListView::HistoryListView(HistoryListModel& model, QWidget* parent)
    : QTreeView(parent), model_(model), delegate_(new HistoryRowDelegate(this)) {
    setModel(&model_);
    setItemDelegate(delegate_);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(0);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    // Rows differ in height with how their commands wrap, so each row is measured.
    setUniformRowHeights(false);
    setAlternatingRowColors(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    setMouseTracking(true);
    // A reset or layout change can leave the days collapsed, so compact days are expanded again
    // after either.
    connect(&model_, &QAbstractItemModel::modelReset, this, &HistoryListView::expandDays);
    connect(&model_, &QAbstractItemModel::layoutChanged, this, &HistoryListView::expandDays);
    // A new search shows its newest results; pages and newer rows keep the position.
    connect(&model_, &HistoryListModel::firstPageShown, this, &HistoryListView::scrollToTop);
    connect(&model_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                // Only top-level rows (the day sections) expand, and only in compact mode; rows
                // inserted under a day are left alone.
                if (parent.isValid() || !model_.isCompact()) {
                    return;
                }
                for (int row = first; row <= last; ++row) {
                    setExpanded(model_.index(row, 0), true);
                }
            });
    expandDays();
}

void HistoryListView::expandDays() {
    if (model_.isCompact()) {
        expandAll();
    }
}

void HistoryListView::doItemsLayout() {
    // The footer loads when it comes into view (Qt's check after layouts and scrolling), not
    // on every layout.
    model_.setFetchingAllowed(false);
    // Recorded so that resizeEvent lays out again only when the width changed, not on a
    // height-only resize.
    laidOutWidth_ = viewport()->width();
    QStyleOptionViewItem option;
    QTreeView::initViewItemOption(&option);
    layoutOption_ = option;
    QTreeView::doItemsLayout();
    // Cleared after the pass, so options built outside a layout come from QTreeView afresh.
    layoutOption_.reset();
    model_.setFetchingAllowed(true);
}

void HistoryListView::initViewItemOption(QStyleOptionViewItem* option) const {
    if (layoutOption_) {
        *option = *layoutOption_;
        return;
    }
    QTreeView::initViewItemOption(option);
}

void HistoryListView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    // The rows' heights depend on the width the commands wrap in.
    if (viewport()->width() != laidOutWidth_) {
        // Delayed, so a run of resize events leads to one layout.
        scheduleDelayedItemsLayout();
    }
}

void HistoryListView::changeEvent(QEvent* event) {
    QTreeView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::StyleChange) {
        // The cache is cleared before the scheduled layout measures the rows with the new font,
        // palette or style.
        delegate_->clearCache();
        scheduleDelayedItemsLayout();
    }
}

void HistoryListView::copy() {
    emit copyRequested();
}

void HistoryListView::activateFooter(const QModelIndex& index) {
    if (model_.kind(index) == HistoryListModel::RowKind::loadMore) {
        // An invalid parent fetches more top-level rows.
        model_.fetchMore({});
    }
}

void HistoryListView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        model_.kind(currentIndex()) == HistoryListModel::RowKind::loadMore) {
        // Handled here alone: Return on the footer is not passed on to QTreeView.
        activateFooter(currentIndex());
        return;
    }
    QTreeView::keyPressEvent(event);
}

void HistoryListView::mouseReleaseEvent(QMouseEvent* event) {
    // The base handler runs first, so the click's selection is in place before the footer loads.
    QTreeView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        activateFooter(indexAt(event->position().toPoint()));
    }
}

void HistoryListView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && index.isValid() &&
        model_.kind(index) == HistoryListModel::RowKind::run) {
        emit runActivated();
    }
}

}  // namespace korvane
