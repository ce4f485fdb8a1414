#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace korvane {

// The rules of a name edited in place (a folder's or a notebook's): the field edits a draft,
// which reaches the stored name only when the edit is committed (Return, or the field losing
// the focus), trimmed, and never as an empty name. A name changed elsewhere shows up in the
// field unless the user is editing it.
class InlineRenameModel : public QObject {
    Q_OBJECT

  public:
    using NameReader = std::function<QString()>;
    using NameWriter = std::function<void(const QString&)>;

    // The draft starts as the current name.
    InlineRenameModel(NameReader name, NameWriter setName, QObject* parent = nullptr);

    const QString& draft() const { return draft_; }
    // The user's edit; stored nowhere until commit().
    void setDraft(const QString& draft);
    bool isFocused() const { return focused_; }
    // Losing the focus commits.
    void setFocused(bool focused);
    // Trims the draft: empty gives the old name back; a different name is stored and the draft
    // becomes it; the same name changes nothing (the draft keeps the text as typed).
    void commit();
    // Drops the edit: the draft is the stored name again, so nothing is committed.
    void cancel();
    // The stored name changed elsewhere: the draft follows unless the field is focused.
    void nameChanged();

  signals:
    void draftChanged();

  private:
    void assignDraft(const QString& draft);

    NameReader name_;
    NameWriter setName_;
    QString draft_;
    bool focused_ = false;
};

}  // namespace korvane
