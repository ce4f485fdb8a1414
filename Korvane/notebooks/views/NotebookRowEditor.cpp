#include "Korvane/notebooks/views/NotebookRowEditor.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "Korvane/notebooks/TextReplacement.h"
#include "Korvane/notebooks/views/NotebookRowDelegate.h"

namespace korvane {

namespace {

// Whether toPlainText() writes a character of the document otherwise: paragraph, line and frame
// breaks as line feeds, a no-break space as a space.
bool isWrittenOtherwise(QChar character) {
    switch (character.unicode()) {
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
        case 0xfdd0:
        case 0xfdd1:
        case QChar::Nbsp:
            return true;
        default:
            return false;
    }
}

}  // namespace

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
    connect(document(), &QTextDocument::contentsChange, this, &NotebookRowEditor::followChange);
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
    // Each change of the field comes back here through the store: the field holds it already,
    // and converting the row's text and reading the field's again would cost the text's length
    // twice more on every keystroke.
    if (holdsWritten_ && row_->text() == written_) {
        return;
    }
    const QString text = QString::fromStdString(row_->text());
    const QString shown = text_;
    if (text == shown) {
        written_ = row_->text();
        holdsWritten_ = true;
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
    written_ = row_->text();
    holdsWritten_ = true;
    showScrollBar();
    emit heightChanged();
}

void NotebookRowEditor::followChange(int from, int removed, int added) {
    const int length = document()->characterCount() - 1;
    // A change can count the document's closing paragraph separator, which the text lacks.
    from = std::clamp(from, 0, static_cast<int>(text_.size()));
    removed = std::clamp(removed, 0, static_cast<int>(text_.size()) - from);
    added = std::clamp(added, 0, std::max(0, length - from));
    // A paste added the pasted text itself, unless the document holds some of its characters
    // otherwise (a carriage return and a line feed are one paragraph break): then it is read.
    const bool pasted = !pasting_.isEmpty() && added == pasting_.size() &&
                        std::none_of(pasting_.cbegin(), pasting_.cend(), [](QChar character) {
                            return isWrittenOtherwise(character) || character == QLatin1Char('\r');
                        });
    text_.replace(from, removed, pasted ? pasting_ : textBetween(from, from + added));
    if (text_.size() != length) {
        // Out of step after all: read the whole text once.
        text_ = toPlainText();
    }
}

QString NotebookRowEditor::textBetween(int from, int to) const {
    if (to <= from) {
        return {};
    }
    QTextCursor cursor(document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    for (QChar& character : text) {
        if (isWrittenOtherwise(character)) {
            character = character == QChar::Nbsp ? QLatin1Char(' ') : QLatin1Char('\n');
        }
    }
    return text;
}

void NotebookRowEditor::showScrollBar() {
    if (type_ == NotebookRowType::link) {
        return;
    }
    // The field grows with its text up to the lines a row shows; a taller text scrolls, with
    // its bar in sight. Asked on every change: a paragraph grows taller without a line break.
    const bool taller = NotebookRowDelegate::fieldExtent(text_, type_, font(), width()).cut;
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
    // The field's whole text is converted once per change. A paste into a link's one-line field
    // keeps one line: the field then shows what is stored.
    const bool oneLine = type_ == NotebookRowType::link && text_.contains('\n');
    std::string stored =
        oneLine ? QString(text_).replace('\n', ' ').toStdString() : text_.toStdString();
    holdsWritten_ = !oneLine;
    written_ = stored;
    row_->setText(std::move(stored));
    if (!holdsWritten_) {
        showRowText();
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

void NotebookRowEditor::insertFromMimeData(const QMimeData* source) {
    if (source == nullptr || !source->hasText() || isReadOnly()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // Pasted or dropped text goes in as typed text does. Qt's own way builds a document of the
    // text first and then copies that in, which costs a large paste a third more.
    pasting_ = source->text();
    insertPlainText(pasting_);
    pasting_.clear();
    ensureCursorVisible();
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
