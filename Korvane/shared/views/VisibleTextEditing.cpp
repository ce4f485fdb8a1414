#include "Korvane/shared/views/VisibleTextEditing.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <algorithm>
#include <memory>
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
    // As a line edit's own setText: the history starts anew.
    undoStates_.clear();
    redoStates_.clear();
    lastEdit_.reset();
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
        const QString before = shown_.stored();
        // The clear button empties the field without announcing an edit, yet is the user's.
        if (shown.isEmpty()) {
            remember(before, before.size(), 0, before.size(), 0);
            show(shown, 0);
            emit textEdited(shown);
            return;
        }
        undoStates_.clear();
        redoStates_.clear();
        lastEdit_.reset();
        show(shown, shown.size());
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
    const QString stored = shown_.stored();
    const QString text = stored.left(from) + inserted + stored.mid(to);
    // Undone, the caret goes after what comes back.
    remember(stored, to, from, to - from, inserted.size());
    show(text, from + inserted.size());
    emit textEdited(text);
}

void VisibleTextEditing::remember(const QString& before, qsizetype cursor, qsizetype from,
                                  qsizetype removed, qsizetype inserted) {
    // Characters typed one after another, or deleted one after another, undo together, as in
    // the line edit's own history.
    const bool typing = lastEdit_ && removed == 0 && inserted == 1 && lastEdit_->removed == 0 &&
                        lastEdit_->inserted > 0 && from == lastEdit_->from + lastEdit_->inserted;
    const bool deleting = lastEdit_ && inserted == 0 && removed == 1 && lastEdit_->inserted == 0 &&
                          lastEdit_->removed > 0 &&
                          (from == lastEdit_->from || from + 1 == lastEdit_->from);
    if (typing) {
        lastEdit_->inserted += inserted;
    } else if (deleting) {
        lastEdit_->from = std::min(from, lastEdit_->from);
        lastEdit_->removed += removed;
    } else {
        undoStates_.push_back({before, cursor});
        lastEdit_ = Edit{from, removed, inserted};
    }
    redoStates_.clear();
}

void VisibleTextEditing::restore(bool undoing) {
    auto& from = undoing ? undoStates_ : redoStates_;
    auto& to = undoing ? redoStates_ : undoStates_;
    if (from.empty() || edit_.isReadOnly()) {
        return;
    }
    const qsizetype cursor = std::clamp<qsizetype>(edit_.cursorPosition(), 0, shown_.text().size());
    to.push_back({shown_.stored(), shown_.storedEnd(cursor)});
    const State state = std::move(from.back());
    from.pop_back();
    lastEdit_.reset();
    show(state.text, state.cursor);
    emit textEdited(state.text);
}

void VisibleTextEditing::undo() {
    restore(true);
}

void VisibleTextEditing::redo() {
    restore(false);
}

void VisibleTextEditing::copy() const {
    copySelection();
}

void VisibleTextEditing::cut() {
    if (!edit_.hasSelectedText() || edit_.isReadOnly() || edit_.echoMode() != QLineEdit::Normal) {
        return;
    }
    copySelection();
    edit_.del();
}

bool VisibleTextEditing::contextMenu(QEvent* event) {
    std::unique_ptr<QMenu> menu(edit_.createStandardContextMenu());
    if (!menu) {
        return false;
    }
    // The edit's own items would act on its history and its shown characters.
    const std::pair<const char*, void (VisibleTextEditing::*)()> replaced[] = {
        {"edit-undo", &VisibleTextEditing::undo},
        {"edit-redo", &VisibleTextEditing::redo},
        {"edit-cut", &VisibleTextEditing::cut},
    };
    for (QAction* action : menu->actions()) {
        const QString name = action->objectName();
        for (const auto& [item, slot] : replaced) {
            if (name == QLatin1String(item)) {
                action->disconnect(SIGNAL(triggered(bool)));
                connect(action, &QAction::triggered, this, slot);
            }
        }
        if (name == QLatin1String("edit-undo")) {
            action->setEnabled(!undoStates_.empty() && !edit_.isReadOnly());
        } else if (name == QLatin1String("edit-redo")) {
            action->setEnabled(!redoStates_.empty() && !edit_.isReadOnly());
        } else if (name == QLatin1String("edit-copy")) {
            action->disconnect(SIGNAL(triggered(bool)));
            connect(action, &QAction::triggered, this, &VisibleTextEditing::copy);
        }
    }
    menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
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
    if (watched == &edit_ && event->type() == QEvent::ContextMenu && contextMenu(event)) {
        return true;
    }
    if (watched != &edit_ ||
        (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)) {
        return QObject::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const bool undo = key->matches(QKeySequence::Undo);
    if ((undo || key->matches(QKeySequence::Redo)) && !edit_.isReadOnly()) {
        event->accept();
        if (event->type() == QEvent::KeyPress) {
            restore(undo);
        }
        return true;
    }
    if (!edit_.hasSelectedText()) {
        return QObject::eventFilter(watched, event);
    }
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
