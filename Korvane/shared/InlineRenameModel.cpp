/*
 * Keeps an in-place rename's draft apart from the stored name, and reaches that name only through
 * the two callbacks. Losing the focus or calling commit() moves the trimmed draft to storage, and
 * nameChanged() brings the draft back in line with the stored name only while the field is
 * unfocused.
 */
#include "Korvane/shared/InlineRenameModel.h"

namespace korvane {

InlineRenameModel::InlineRenameModel(NameReader name, NameWriter setName, QObject* parent)
    : QObject(parent), name_(std::move(name)), setName_(std::move(setName)), draft_(name_()) {}

void InlineRenameModel::setDraft(const QString& draft) {
    assignDraft(draft);
}

void InlineRenameModel::setFocused(bool focused) {
    if (focused == focused_) {
        return;
    }
    focused_ = focused;
    // Only losing the focus commits; gaining it leaves the draft as it is.
    if (!focused_) {
        commit();
    }
}

void InlineRenameModel::commit() {
    const QString trimmed = draft_.trimmed();
    if (trimmed.isEmpty()) {
        assignDraft(name_());
        return;
    }
    if (trimmed != name_()) {
        setName_(trimmed);
        assignDraft(trimmed);
    }
}

void InlineRenameModel::cancel() {
    assignDraft(name_());
}

void InlineRenameModel::nameChanged() {
    if (!focused_) {
        assignDraft(name_());
    }
}

void InlineRenameModel::assignDraft(const QString& draft) {
    // Signals only a real change, so assigning the same text again emits nothing.
    if (draft == draft_) {
        return;
    }
    draft_ = draft;
    emit draftChanged();
}

}  // namespace korvane
