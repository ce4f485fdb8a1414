#include "Korvane/notebooks/views/NotebookRowEditor.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "Korvane/notebooks/TextReplacement.h"
#include "Korvane/notebooks/views/NotebookRowDelegate.h"

namespace korvane {

NotebookRowEditor::NotebookRowEditor(NotebookStore& store, std::shared_ptr<NotebookRow> row,
                                     QWidget* parent)
    : QPlainTextEdit(parent),
      store_(store),
      row_(std::move(row)),
      type_(row_->type().value_or(NotebookRowType::note)) {
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    // Undo and redo are the window's: the store's steps, typing included, in one history.
    setUndoRedoEnabled(false);
    setFont(fontFor(type_, font()));
    document()->setDocumentMargin(padding);
    switch (type_) {
        case NotebookRowType::command:
            setAccessibleName(tr("Command"));
            setPlaceholderText(tr("Command, for a new line Ctrl+Return"));
            break;
        case NotebookRowType::note:
            setAccessibleName(tr("Note"));
            setPlaceholderText(tr("Note, markdown syntax, for a new line Ctrl+Return"));
            break;
        case NotebookRowType::link:
            setAccessibleName(tr("Link"));
            setPlaceholderText(tr("Link"));
            setLineWrapMode(QPlainTextEdit::NoWrap);
            break;
    }
    showRowText();
    connect(this, &QPlainTextEdit::textChanged, this, &NotebookRowEditor::writeText);
}

QFont NotebookRowEditor::fontFor(NotebookRowType type, const QFont& base) {
    if (type != NotebookRowType::command) {
        return base;
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(base.pointSizeF());
    font.setWeight(QFont::DemiBold);
    return font;
}

void NotebookRowEditor::showRowText() {
    const QString text = QString::fromStdString(row_->text());
    const QString shown = toPlainText();
    if (text == shown) {
        return;
    }
    // Only the part that differs is replaced, and the caret and the selection keep their place
    // in the text: a change from another machine (or an undo) arriving while the user types
    // must not send the next keystrokes elsewhere.
    const TextReplacement change = TextReplacement::between(shown, text);
    const QTextCursor before = textCursor();
    int anchor = change.map(before.anchor());
    int position = change.map(before.position());
    if (before.hasSelection()) {
        // A selection keeps what it held: text added at either edge stays outside it.
        using Gravity = TextReplacement::Gravity;
        const bool forward = before.anchor() < before.position();
        const int first = change.map(before.selectionStart(), Gravity::after);
        const int last = std::max(first, change.map(before.selectionEnd(), Gravity::before));
        anchor = forward ? first : last;
        position = forward ? last : first;
    }
    showing_ = true;
    QTextCursor edit(document());
    edit.setPosition(change.start);
    edit.setPosition(change.start + change.removed, QTextCursor::KeepAnchor);
    edit.insertText(text.mid(change.start, change.inserted));
    QTextCursor after(document());
    after.setPosition(anchor);
    after.setPosition(position, QTextCursor::KeepAnchor);
    setTextCursor(after);
    showing_ = false;
    showScrollBar();
    emit heightChanged();
}

void NotebookRowEditor::showScrollBar() {
    if (type_ == NotebookRowType::link) {
        return;
    }
    // The field grows with its text up to the lines a row shows; a taller text scrolls, with
    // its bar in sight. Asked on every change: a paragraph grows taller without a line break.
    const bool taller = NotebookRowDelegate::fieldExtent(toPlainText(), type_, font(), width()).cut;
    const Qt::ScrollBarPolicy policy = taller ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (policy != verticalScrollBarPolicy()) {
        setVerticalScrollBarPolicy(policy);
        // The bar takes or gives back width: the text wraps anew at what the field has now.
        setLineWrapMode(QPlainTextEdit::NoWrap);
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
    }
    if (!taller) {
        verticalScrollBar()->setValue(0);
    }
}

void NotebookRowEditor::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    showScrollBar();
}

void NotebookRowEditor::writeText() {
    if (showing_) {
        return;
    }
    QString text = toPlainText();
    if (type_ == NotebookRowType::link && text.contains('\n')) {
        // A paste into the one-line field keeps one line.
        text.replace('\n', ' ');
    }
    const std::string stored = text.toStdString();
    if (stored != row_->text()) {
        row_->setText(stored);
    }
    showScrollBar();
    emit heightChanged();
}

bool NotebookRowEditor::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) {
            event->ignore();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void NotebookRowEditor::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if ((event->modifiers() & Qt::ControlModifier) && type_ != NotebookRowType::link) {
            insertPlainText(QStringLiteral("\n"));
        }
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void NotebookRowEditor::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    // Keystrokes into this field are one undo step until the caret leaves it.
    store_.beginTyping(*row_, "text");
    emit focused(true);
}

void NotebookRowEditor::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    store_.endTyping();
    emit focused(false);
}

void NotebookRowEditor::paintEvent(QPaintEvent* event) {
    if (type_ == NotebookRowType::command) {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        QColor grey = palette().color(QPalette::Text);
        grey.setAlphaF(0.1F);
        painter.setPen(Qt::NoPen);
        painter.setBrush(grey);
        painter.drawRoundedRect(QRectF(viewport()->rect()), 5, 5);
    }
    QPlainTextEdit::paintEvent(event);
}

}  // namespace korvane
