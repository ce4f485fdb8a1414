#pragma once

#include <QAbstractItemModel>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Korvane/shell/WindowModel.h"
#include "KorvaneKit/notebooks/NotebookStore.h"

namespace korvane {

// The sidebar of a main window, without the widgets: two unselectable section headers,
// "Korvane" over History and Statistics, "Notebooks" over All Notebooks, the notebooks outside
// any folder, one row per folder (by name in code-point order) and Recently Deleted (only
// while a notebook is trashed). Each row carries its count badge, read from the notebook store
// on every change of it and from the window model's history count. It also makes the
// sidebar's changes to the store, each one named undo step; it never saves the store.
class SidebarModel : public QAbstractItemModel {
    Q_OBJECT

  public:
    enum Role {
        // The row's count; 0 shows no badge. (int64)
        badgeRole = Qt::UserRole + 1,
        // The freedesktop name of the row's icon. (QString)
        iconRole,
        // Drawn in the secondary style (Recently Deleted). (bool)
        secondaryRole,
        // Whether the row is a section header. (bool)
        headerRole,
    };

    // The choices of the sidebar's confirmations.
    enum class Choice { deleteWithNotebooks, deleteFolderOnly, erase };
    struct Confirmation {
        QString title;
        QString message;  // may be empty
        std::vector<std::pair<QString, Choice>> destructiveButtons;
    };

    SidebarModel(NotebookStore& store, WindowModel& window, QObject* parent = nullptr);

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Renames the folder of a folder row (Qt::EditRole); see renameFolder().
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  signals:
    // The notebook store became unavailable.
    void notebooksAvailabilityChanged();
    // The view opens the name field of this folder row (a new folder is named at once).
    void renameRequested(const QModelIndex& row);

  public:
    // The selection value of a row; nothing for a header or an invalid index.
    std::optional<NavigationItem> item(const QModelIndex& index) const;
    // The row of a selection value; invalid when there is none (a gone folder).
    QModelIndex indexOf(const NavigationItem& item) const;
    // The folder's id of a folder row, else empty.
    std::string folderId(const QModelIndex& index) const;

    // Reads the store again. Called on every change of the store; call it once the store has
    // loaded. A selected folder that no longer exists moves the selection to All Notebooks.
    void refresh();

    // Whether the notebook store can be used. While it cannot, the notebooks section's header
    // carries the store's message as its tool tip, and no folder is made, renamed or deleted.
    bool notebooksAvailable() const { return store_.isAvailable(); }

    // A new folder named "Folder", selected and put up for renaming (renameRequested). One
    // undo step "Add New Folder".
    void addNewFolder();
    // Stores the trimmed `name` as the folder's name; an empty or blank name, or the same
    // name, changes nothing. Returns whether it was stored. Not an undo step of its own.
    bool renameFolder(const std::string& folderId, const QString& name);
    // The delete confirmation of a folder; nothing when the folder is gone.
    std::optional<Confirmation> deleteConfirmation(const std::string& folderId) const;
    // Deletes the folder; with its notebooks (moved to Recently Deleted, or deleted for good
    // when already trashed), or leaving them outside any folder. One undo step "Delete
    // Folder". A selected folder gives way to All Notebooks.
    void deleteFolder(const std::string& folderId, Choice choice);
    // The confirmation of erasing Recently Deleted.
    Confirmation eraseConfirmation() const;
    // Deletes every trashed notebook with its rows, posting nothing. One undo step "Erase
    // Recently Deleted". When Recently Deleted was selected, All Notebooks is.
    void eraseRecentlyDeleted();

  private:
    enum class Kind { history, statistics, allNotebooks, rootNotebooks, folder, recentlyDeleted };
    struct Entry {
        Kind kind;
        QString title;
        std::string folderId;
        int64_t badge = 0;

        bool sameRow(const Entry& other) const {
            return kind == other.kind && folderId == other.folderId;
        }
    };
    using Sections = std::array<std::vector<Entry>, 2>;

    Sections read() const;
    // The same rows as now, in another order.
    bool sameRowsReordered(const Sections& fresh) const;
    const Entry* entry(const QModelIndex& index) const;
    int64_t trashedCount() const;

    NotebookStore& store_;
    WindowModel& window_;
    Sections sections_;
    StoreObservation observation_;
    StoreObservation notifications_;
};

}  // namespace korvane
