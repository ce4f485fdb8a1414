#include "Korvane/notebooks/views/NotebookRowList.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QMouseEvent>
#include <QTextCursor>

#include "Korvane/shared/LeftToRightText.h"

namespace korvane {

NotebookRowList::NotebookRowList(NotebookRowsModel& rows, NotebookRowDelegate& delegate,
                                 QWidget* parent)
    : QListView(parent), rows_(rows), delegate_(delegate) {}

void NotebookRowList::setFooter(QWidget* footer) {
    footer_ = footer;
    footer_->setParent(this);
    placeFooter();
}

void NotebookRowList::setFooterShown(bool shown) {
    footerShown_ = shown;
    placeFooter();
}

void NotebookRowList::copy() {
    emit copyRequested();
}

QStyleOptionViewItem NotebookRowList::rowOption(const QModelIndex& index) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    option.widget = this;
    return option;
}

int NotebookRowList::textPositionAt(const QModelIndex& index, const QPoint& point) const {
    if (!index.isValid() || delegate_.isEditing()) {
        return -1;
    }
    const NotebookRowPresentation shown = rows_.presentation(index);
    const QStyleOptionViewItem option = rowOption(index);
    const QRect area = NotebookRowDelegate::textRect(option.rect, shown.type, false);
    if (!area.contains(point)) {
        return -1;
    }
    const auto document = delegate_.document(shown, option, area.width());
    return document->documentLayout()->hitTest(QPointF(point - area.topLeft()), Qt::FuzzyHit);
}

QString NotebookRowList::selectedText() const {
    const auto& selection = delegate_.textSelection();
    if (selection.row < 0 || selection.anchor == selection.position) {
        return {};
    }
    const QModelIndex index = rows_.index(selection.row);
    if (!index.isValid()) {
        return {};
    }
    const NotebookRowPresentation shown = rows_.presentation(index);
    const QStyleOptionViewItem option = rowOption(index);
    const auto document = delegate_.document(
        shown, option, NotebookRowDelegate::textRect(option.rect, shown.type, false).width());
    const int end = document->characterCount() - 1;
    const int anchor = std::min(selection.anchor, end);
    const int position = std::min(selection.position, end);
    if (shown.type == NotebookRowType::command && !shown.showsEmptyText) {
        // The command's own characters: the document shows them with isolates, its direction
        // controls written and its line ends as one break each.
        return LeftToRightText::shownCommand(NotebookRowDelegate::measuredPart(shown.shownText))
            .storedText(anchor, position);
    }
    QTextCursor cursor(document.get());
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    // Paragraph separators back to line feeds.
    return cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

void NotebookRowList::clearTextSelection() {
    if (delegate_.textSelection().row >= 0) {
        delegate_.setTextSelection({});
        viewport()->update();
    }
}

void NotebookRowList::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    clearTextSelection();
    if (event->button() == Qt::LeftButton && index.isValid() && !delegate_.isEditing()) {
        if (rows_.presentation(index).type == NotebookRowType::command &&
            NotebookRowDelegate::copyButtonRect(visualRect(index)).contains(point)) {
            emit copyButtonClicked(index);
            event->accept();
            return;
        }
        // A selected row, a row with modifiers held, or the row's edge: the list's own press
        // (selection, and a drag that moves rows).
        if (event->modifiers() == Qt::NoModifier && !selectionModel()->isSelected(index)) {
            const int position = textPositionAt(index, point);
            if (position >= 0) {
                pressed_ = index;
                pressPoint_ = point;
                selectingText_ = false;
                delegate_.setTextSelection({index.row(), position, position});
                event->accept();
                return;
            }
        }
    }
    QListView::mousePressEvent(event);
}

void NotebookRowList::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_.isValid()) {
        QListView::mouseMoveEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    if (!selectingText_ &&
        (point - pressPoint_).manhattanLength() < QApplication::startDragDistance()) {
        return;
    }
    selectingText_ = true;
    const QStyleOptionViewItem option = rowOption(pressed_);
    const NotebookRowPresentation shown = rows_.presentation(pressed_);
    const QRect area = NotebookRowDelegate::textRect(option.rect, shown.type, false);
    // Beyond the text's edges the selection runs to its start or end.
    const QPoint inside(std::clamp(point.x(), area.left(), area.right()),
                        std::clamp(point.y(), area.top(), area.bottom()));
    const auto document = delegate_.document(shown, option, area.width());
    const int position =
        document->documentLayout()->hitTest(QPointF(inside - area.topLeft()), Qt::FuzzyHit);
    auto selection = delegate_.textSelection();
    if (position >= 0 && position != selection.position) {
        selection.position = position;
        delegate_.setTextSelection(selection);
        viewport()->update(visualRect(pressed_));
    }
    event->accept();
}

void NotebookRowList::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_.isValid()) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    const QModelIndex index = pressed_;
    pressed_ = QPersistentModelIndex();
    if (!selectingText_) {
        // A click in a row's text selects the row, as anywhere else in it.
        delegate_.setTextSelection({});
        setCurrentIndex(index);
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    }
    selectingText_ = false;
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void NotebookRowList::updateGeometries() {
    QListView::updateGeometries();
    placeFooter();
}

void NotebookRowList::doItemsLayout() {
    laidOutWidth_ = viewport()->width();
    QListView::doItemsLayout();
}

void NotebookRowList::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // A row wraps its text at the viewport's width, so a new width changes row heights; a
    // list flowing top to bottom lays its rows out again only when its height changes. A
    // width taken while the page was hidden (another page, a pane opened) arrives here too.
    if (viewport()->width() != laidOutWidth_) {
        scheduleDelayedItemsLayout();
    }
}

void NotebookRowList::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    placeFooter();
}

void NotebookRowList::placeFooter() {
    if (!footer_) {
        return;
    }
    const int height = footerShown_ ? footer_->sizeHint().height() : 0;
    // Room for the footer under the rows, so that it never covers the last one.
    if (viewportMargins().bottom() != height) {
        setViewportMargins(0, 0, 0, height);
    }
    footer_->setVisible(footerShown_);
    if (!footerShown_) {
        return;
    }
    const QRect area = viewport()->geometry();
    int top = area.top();
    if (const int count = model() != nullptr ? model()->rowCount() : 0; count > 0) {
        top += visualRect(model()->index(count - 1, 0)).bottom() + 1;
    }
    footer_->setGeometry(area.left(), std::min(top, area.bottom() + 1), area.width(), height);
}

}  // namespace korvane
