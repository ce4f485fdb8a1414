#include "Korvane/notebooks/views/NotebookRowEditor.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <memory>

#include "Korvane/notebooks/TextReplacement.h"
#include "Korvane/notebooks/views/NotebookRowDelegate.h"
#include "Korvane/shared/views/GlyphKeepingLayout.h"
#include "Korvane/shared/views/LinePieces.h"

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
                                     QWidget* parent, QSize size)
    : QPlainTextEdit(parent),
      store_(store),
      row_(std::move(row)),
      type_(row_->type().value_or(NotebookRowType::note)) {
    GlyphKeepingLayout::install(*this);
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
    if (size.isValid()) {
        // Measured at the row's width from the start, not first at a width the field never
        // shows.
        resize(size);
    }
    connect(document(), &QTextDocument::contentsChange, this, &NotebookRowEditor::followChange);
    opening_ = true;
    showRowText();
    opening_ = false;
    if (size.isValid()) {
        // Its lines laid out once, at the width it shows them, and kept when it shows.
        layOutAtOwnSize();
    }
    if (textCursor().atEnd()) {
        // Its caret opens at its text's end: the view goes there first, as the caret's place
        // measured from the top would lay out every line in between.
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
    ensureCursorVisible();
    connect(this, &QPlainTextEdit::textChanged, this, &NotebookRowEditor::writeText);
}

void NotebookRowEditor::layOutAtOwnSize() {
    QResizeEvent field(size(), QSize());
    QCoreApplication::sendEvent(this, &field);
    QResizeEvent shown(viewport()->size(), QSize());
    QCoreApplication::sendEvent(viewport(), &shown);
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
    int anchor = change.map(textPosition(before.anchor()));
    int position = change.map(textPosition(before.position()));
    if (before.hasSelection()) {
        // A selection keeps what it held: text added at either edge stays outside it.
        using Gravity = TextReplacement::Gravity;
        const bool forward = before.anchor() < before.position();
        const int first = change.map(textPosition(before.selectionStart()), Gravity::after);
        const int last =
            std::max(first, change.map(textPosition(before.selectionEnd()), Gravity::before));
        anchor = forward ? first : last;
        position = forward ? last : first;
    }
    showing_ = true;
    QTextCursor edit(document());
    edit.setPosition(documentPosition(change.start));
    edit.setPosition(documentPosition(change.start + change.removed), QTextCursor::KeepAnchor);
    insertText(edit, text.mid(change.start, change.inserted));
    QTextCursor after(document());
    after.setPosition(documentPosition(anchor));
    after.setPosition(documentPosition(position), QTextCursor::KeepAnchor);
    const QTextCursor caret = textCursor();
    if (!opening_ || caret.anchor() != after.anchor() || caret.position() != after.position()) {
        setTextCursor(after);
    }
    showing_ = false;
    written_ = row_->text();
    holdsWritten_ = true;
    showScrollBar();
    emit heightChanged();
}

void NotebookRowEditor::followChange(int from, int removed, int added) {
    if (continuations_ > 0 || insertingPieces_) {
        // Pieces may have come or gone (a break between two of them deleted): counted again,
        // which costs a look at each paragraph, only while the text holds a very long line.
        continuations_ = line_pieces::continuationCount(*document());
    }
    const int length = document()->characterCount() - 1;
    const int textLength = length - continuations_;
    // A change can count the document's closing paragraph separator, which the text lacks.
    from = std::clamp(from, 0, length);
    added = std::clamp(added, 0, std::max(0, length - from));
    const int textFrom = std::min(textPosition(from), static_cast<int>(text_.size()));
    // A paste added the pasted text itself, unless the document holds some of its characters
    // otherwise (a carriage return and a line feed are one paragraph break, a long line is
    // held in pieces): then it is read.
    const bool pasted = !pasting_.isEmpty() && added == pasting_.size() &&
                        std::none_of(pasting_.cbegin(), pasting_.cend(), [](QChar character) {
                            return isWrittenOtherwise(character) || character == QLatin1Char('\r');
                        });
    const QString addedText = pasted ? pasting_ : textBetween(from, from + added);
    // What the change removed from the text is what the text lacks now besides what it added.
    removed = std::clamp(static_cast<int>(text_.size() + addedText.size()) - textLength, 0,
                         static_cast<int>(text_.size()) - textFrom);
    text_.replace(textFrom, removed, addedText);
    if (text_.size() != textLength) {
        // Out of step after all: read the whole text once.
        text_ = textBetween(0, length);
    }
}

QString NotebookRowEditor::textBetween(int from, int to) const {
    if (to <= from) {
        return {};
    }
    QString text = line_pieces::selectedText(*document(), from, to);
    for (QChar& character : text) {
        if (isWrittenOtherwise(character)) {
            character = character == QChar::Nbsp ? QLatin1Char(' ') : QLatin1Char('\n');
        }
    }
    return text;
}

int NotebookRowEditor::textPosition(int documentPosition) const {
    return continuations_ > 0 ? line_pieces::textPosition(*document(), documentPosition)
                              : documentPosition;
}

int NotebookRowEditor::documentPosition(int textPosition) const {
    return continuations_ > 0 ? line_pieces::documentPosition(*document(), textPosition)
                              : textPosition;
}

void NotebookRowEditor::insertText(QTextCursor& cursor, const QString& text) {
    if (type_ == NotebookRowType::link) {
        // One line that scrolls sideways.
        cursor.insertText(text);
        return;
    }
    // A very long line in pieces, so that laying out the field, a keystroke and the caret's
    // blinking cost a piece at most.
    insertingPieces_ = true;
    const int pieces = line_pieces::insertInPieces(cursor, text);
    insertingPieces_ = false;
    if (pieces > 0) {
        estimateLineCounts();
    }
}

void NotebookRowEditor::estimateLineCounts() {
    if (continuations_ > 0) {
        line_pieces::estimateLineCounts(
            *document(), std::max(1.0, viewport()->width() - 2 * document()->documentMargin()));
    }
}

QMimeData* NotebookRowEditor::createMimeDataFromSelection() const {
    if (continuations_ == 0) {
        return QPlainTextEdit::createMimeDataFromSelection();
    }
    // The text's own characters: the breaks between the pieces of a long line are none.
    const QTextCursor cursor = textCursor();
    auto data = std::make_unique<QMimeData>();
    data->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return data.release();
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
        // The bar takes or gives back width: the viewport's resize wraps the text anew at what
        // the field has now (a hidden field's, once it shows), and only once, as each layout
        // shapes every line in sight again.
        setVerticalScrollBarPolicy(policy);
        estimateLineCounts();
    }
    if (!taller) {
        verticalScrollBar()->setValue(0);
    }
}

void NotebookRowEditor::resizeEvent(QResizeEvent* event) {
    if (event->oldSize().width() != event->size().width() && viewport()->width() == laidOutWidth_) {
        // The first resize of a field laid out at its size before it showed: its lines stand.
        QResizeEvent sameWidth(event->size(), QSize(event->size().width(), -1));
        QPlainTextEdit::resizeEvent(&sameWidth);
        return;
    }
    // A new width lays out afresh: every piece counts one line until it is laid out again.
    QPlainTextEdit::resizeEvent(event);
    laidOutWidth_ = viewport()->width();
    estimateLineCounts();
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
    if (continuations_ > 0 && event->modifiers() == Qt::NoModifier &&
        !textCursor().hasSelection()) {
        // The break between two pieces of a line is no character: Backspace at a piece's start
        // and Delete at its end take the character beyond it.
        QTextCursor cursor = textCursor();
        if (event->key() == Qt::Key_Backspace && cursor.atBlockStart() &&
            line_pieces::continuesLine(cursor.block())) {
            cursor.movePosition(QTextCursor::PreviousCharacter);
            setTextCursor(cursor);
        } else if (event->key() == Qt::Key_Delete && cursor.atBlockEnd() &&
                   line_pieces::continuesLine(cursor.block().next())) {
            cursor.movePosition(QTextCursor::NextCharacter);
            setTextCursor(cursor);
        }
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
    QTextCursor cursor = textCursor();
    insertText(cursor, pasting_);
    setTextCursor(cursor);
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
