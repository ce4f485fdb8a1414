/*
 * Wires a line edit to its InlineRenameModel, one way each: the user's edits become the model's
 * draft, Return and focus changes are handed to the model, and the model's draft is written back
 * into the field.
 */
#include "Korvane/shared/views/InlineRenameField.h"

namespace korvane {

InlineRenameField::InlineRenameField(const QString& title, InlineRenameModel::NameReader name,
                                     InlineRenameModel::NameWriter setName, QWidget* parent)
    : QLineEdit(parent), model_(std::move(name), std::move(setName)) {
    setPlaceholderText(title);
    setAccessibleName(title);
    setText(model_.draft());
    connect(this, &QLineEdit::textEdited, &model_, &InlineRenameModel::setDraft);
    connect(this, &QLineEdit::returnPressed, &model_, &InlineRenameModel::commit);
    connect(&model_, &InlineRenameModel::draftChanged, this, [this] {
        // Only a draft that differs is written back, so the user's own edit, echoed back by the
        // model, does not reset the caret.
        if (text() != model_.draft()) {
            setText(model_.draft());
        }
    });
}

void InlineRenameField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    model_.setFocused(true);
}

void InlineRenameField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    model_.setFocused(false);
}

}  // namespace korvane
