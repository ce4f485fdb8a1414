#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

namespace korvane {

// The deletion of chosen rows that the sheets listing stored history share: the stop of the
// scan that lists them, the selection (kept as the rows' keys, so that it outlives rows
// arriving or leaving), the deletion that waits for confirmation, the running deletion and
// the failure to show. A subclass says what its rows' keys are, when its list may be deleted
// from, how the confirmation reads and how the confirmed keys are deleted.
class ListDeletionModel : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    // The listed rows.
    virtual int rowCount() const = 0;
    // Stops a running scan; a running deletion goes on.
    void stop() { stop_.request_stop(); }

    // The selected rows, ascending.
    QList<int> selectedRows() const;
    void setSelectedRows(const QList<int>& rows);

    // "Delete All" without a selection, else "Delete Selected".
    QString deleteTitle() const;
    bool canDelete() const;
    // Asks for confirmation of the selected rows, or of every listed one without a selection.
    void requestDeletion();
    // The number of rows that wait for confirmation; none while nothing does.
    std::optional<int64_t> pendingCount() const;
    virtual QString confirmationTitle() const = 0;
    virtual QString confirmationMessage() const = 0;
    void cancelDeletion();
    // Deletes the rows that wait for confirmation.
    void confirmDeletion();
    bool isDeleting() const { return deleting_; }

    // The failure to show; empty when none.
    const QString& error() const { return error_; }
    void clearError();

  signals:
    void selectionChanged();
    void pendingDeletionChanged();
    void deletingChanged();
    void errorChanged();

  protected:
    // What a scan passes to its jobs, so that stop() ends them.
    std::stop_token stopToken() const { return stop_.get_token(); }
    // Whether the scan was stopped: its results, arriving late, are dropped.
    bool isStopped() const { return stop_.stop_requested(); }
    // What identifies a listed row to the deletion.
    virtual std::string rowKey(int row) const = 0;
    // Whether the list is complete, so that its rows may be deleted.
    virtual bool isListComplete() const = 0;
    // Starts deleting `keys`, with isDeleting() already set; it ends with setDeleting(false)
    // or deletionFailed().
    virtual void deleteKeys(std::set<std::string> keys) = 0;

    const std::optional<std::set<std::string>>& pendingDeletion() const { return pendingDeletion_; }
    // Deleted rows leave the selection.
    void unselect(const std::set<std::string>& keys);
    void deletionFailed(const QString& error);
    void setError(const QString& error);
    void setDeleting(bool deleting);

  private:
    std::stop_source stop_;
    std::set<std::string> selection_;
    std::optional<std::set<std::string>> pendingDeletion_;
    bool deleting_ = false;
    QString error_;
};

}  // namespace korvane
