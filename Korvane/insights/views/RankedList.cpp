/*
 * Keeps the rows in a nested column above a flat toggle button. showRows is the one place that
 * applies expanded_ and collapsedCount_ to decide which rows, and which button text, are visible.
 * The constructor, the button's click and setRows each end in showRows, so visibility follows the
 * current rows and expansion.
 */
#include "Korvane/insights/views/RankedList.h"

namespace korvane {

RankedList::RankedList(int collapsedCount, QWidget* parent)
    : QWidget(parent), collapsedCount_(collapsedCount) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    rowLayout_ = new QVBoxLayout();
    rowLayout_->setContentsMargins(0, 0, 0, 0);
    rowLayout_->setSpacing(10);
    column->addLayout(rowLayout_);
    button_ = new QPushButton(this);
    button_->setFlat(true);
    button_->setFocusPolicy(Qt::StrongFocus);
    button_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    column->addWidget(button_, 0, Qt::AlignLeft);
    // A click only flips expanded_, and setRows never resets it, so a list that is open stays open
    // for new rows.
    connect(button_, &QPushButton::clicked, this, [this] {
        expanded_ = !expanded_;
        showRows();
    });
    showRows();
}

void RankedList::setRows(const std::vector<QWidget*>& rows) {
    // The old rows leave the list at once: their deletion waits for the event loop, and a
    // layout or paint before it would squeeze them in beside the new ones.
    for (QWidget* row : rows_) {
        rowLayout_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    rows_ = rows;
    for (QWidget* row : rows_) {
        rowLayout_->addWidget(row);
    }
    showRows();
}

int RankedList::visibleRowCount() const {
    const int all = static_cast<int>(rows_.size());
    // A negative collapsedCount_ counts as zero. For example, 7 rows with collapsedCount_ 5 give 5
    // collapsed and 7 expanded, and 3 rows give 3 either way.
    return expanded_ ? all : std::min(all, std::max(collapsedCount_, 0));
}

void RankedList::showRows() {
    const int shown = visibleRowCount();
    for (int index = 0; index < static_cast<int>(rows_.size()); ++index) {
        rows_[static_cast<size_t>(index)]->setVisible(index < shown);
    }
    // The button appears only when the rows outnumber collapsedCount_, for example 6 rows over 5.
    // With 5 or fewer there is nothing to expand.
    button_->setVisible(static_cast<int>(rows_.size()) > collapsedCount_);
    button_->setText(expanded_ ? tr("Show Less") : tr("Show All"));
}

}  // namespace korvane
