#include "Korvane/shared/views/VisibleTextEditing.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <algorithm>
#include <utility>

namespace korvane {

VisibleTextEditing::VisibleTextEditing(QLineEdit& edit) : QObject(&edit), edit_(edit) {
    shown_ = VisibleText(edit.text());
    // Qt announces a user's edit (typing, pasting, undo) before the change itself; a change
    // without it is the program's own setText, which holds exact text, or the clear button.
    connect(&edit_, &QLineEdit::textEdited, this, [this] { userEditing_ = true; });
    connect(&edit_, &QLineEdit::textChanged, this, &VisibleTextEditing::shownTextChanged);
    edit_.installEventFilter(this);
    if (shown_.text() != edit.text()) {
        show(edit.text(), edit.text().size());
    }
}

void VisibleTextEditing::setText(const QString& text) {
    if (text == shown_.stored() && edit_.text() == shown_.text()) {
        return;
    }
    show(text, text.size());
}

void VisibleTextEditing::show(const QString& text, qsizetype cursor) {
    shown_ = VisibleText(text);
    if (edit_.text() == shown_.text()) {
        return;
    }
    showing_ = true;
    edit_.setText(shown_.text());
    edit_.setCursorPosition(static_cast<int>(VisibleText::shown(text.left(cursor)).size()));
    showing_ = false;
}

// The change is the shown range between the longest common beginning and end of the texts
// before and after it, the end taken first and never past the cursor, so that a character
// typed in front of a written control lands in front of it.
void VisibleTextEditing::shownTextChanged(const QString& shown) {
    const bool byUser = std::exchange(userEditing_, false);
    if (showing_ || shown == shown_.text()) {
        return;
    }
    if (!byUser) {
        show(shown, shown.size());
        // The clear button empties the field without announcing an edit, yet is the user's.
        if (shown.isEmpty()) {
            emit textEdited(shown);
        }
        return;
    }
    const QString& before = shown_.text();
    const qsizetype common = std::min(before.size(), shown.size());
    const qsizetype cursor = std::clamp<qsizetype>(edit_.cursorPosition(), 0, shown.size());
    qsizetype suffix = 0;
    while (suffix < common && suffix < shown.size() - cursor &&
           before[before.size() - 1 - suffix] == shown[shown.size() - 1 - suffix]) {
        ++suffix;
    }
    qsizetype prefix = 0;
    while (prefix < common - suffix && before[prefix] == shown[prefix]) {
        ++prefix;
    }
    const qsizetype removedEnd = before.size() - suffix;
    // A character typed inside a written control goes after it; a removal that takes any part
    // of one takes the whole control.
    const qsizetype from =
        prefix == removedEnd ? shown_.storedEnd(prefix) : shown_.storedStart(prefix);
    const qsizetype to = prefix == removedEnd ? from : shown_.storedEnd(removedEnd);
    const QString inserted = shown.mid(prefix, shown.size() - suffix - prefix);
    const QString& stored = shown_.stored();
    const QString text = stored.left(from) + inserted + stored.mid(to);
    show(text, from + inserted.size());
    emit textEdited(text);
}

void VisibleTextEditing::copySelection() const {
    const qsizetype start = edit_.selectionStart();
    if (start < 0) {
        return;
    }
    QGuiApplication::clipboard()->setText(
        shown_.storedText(start, start + edit_.selectedText().size()));
}

bool VisibleTextEditing::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &edit_ || !edit_.hasSelectedText() ||
        (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)) {
        return QObject::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const bool copy = key->matches(QKeySequence::Copy);
    const bool cut = key->matches(QKeySequence::Cut) && !edit_.isReadOnly() &&
                     edit_.echoMode() == QLineEdit::Normal;
    if (!copy && !cut) {
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // The edit's, not a window shortcut's.
        event->accept();
        return true;
    }
    copySelection();
    if (cut) {
        edit_.del();
    }
    return true;
}

}  // namespace korvane
