/*
 * Shows a stored text in a plain-text label through ShownText, which maps the shown characters
 * back to the stored ones. The copy shortcut, the context menu's Copy and the X11 selection each
 * hand over the stored text of the selection instead of the shown characters.
 */
#include "Korvane/shared/views/StoredTextLabel.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <utility>

namespace korvane {

StoredTextLabel::StoredTextLabel(QWidget* parent) : QLabel(parent) {
    // Plain text, so any markup in the stored text is shown as written.
    setTextFormat(Qt::PlainText);
}

void StoredTextLabel::setStoredText(const QString& stored) {
    const ShownText written = ShownText::writtenControls(stored);
    // Control characters are written out first, and line ends are then turned into the document's,
    // with that second mapping applied on top of the first.
    showMapped(written.then(ShownText::documentLineEnds(written.text())));
}

void StoredTextLabel::showMapped(ShownText shown) {
    shown_ = std::move(shown);
    setText(shown_.text());
}

QString StoredTextLabel::selectedStoredText() const {
    const int start = selectionStart();
    // selectionStart() is -1 when nothing is selected.
    if (start < 0) {
        return {};
    }
    // The label's document positions: its text has one character for each line end.
    return shown_.storedText(start, start + selectedText().size());
}

void StoredTextLabel::copy() const {
    if (hasSelectedText()) {
        QGuiApplication::clipboard()->setText(selectedStoredText());
    }
}

bool StoredTextLabel::event(QEvent* event) {
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        hasSelectedText() && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        // The label's own copy would take the characters as shown.
        event->accept();
        // The ShortcutOverride is accepted so that the key reaches the label as a KeyPress, and
        // only that press copies.
        if (event->type() == QEvent::KeyPress) {
            copy();
        }
        return true;
    }
    return QLabel::event(event);
}

void StoredTextLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // The label has just offered the shown characters as the X11 selection.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && hasSelectedText()) {
        clipboard->setText(selectedStoredText(), QClipboard::Selection);
    }
}

void StoredTextLabel::contextMenuEvent(QContextMenuEvent* event) {
    if (!(textInteractionFlags() & Qt::TextSelectableByMouse)) {
        QLabel::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    QAction* copyItem = menu.addAction(tr("Copy"), this, &StoredTextLabel::copy);
    copyItem->setEnabled(hasSelectedText());
    // Select All spans the shown text, whose length is the label's own, not the stored text's.
    menu.addAction(tr("Select All"), this,
                   [this] { setSelection(0, static_cast<int>(text().size())); });
    menu.exec(event->globalPos());
}

}  // namespace korvane
