#pragma once

#include <QAbstractListModel>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "Korvane/history/MenuEntry.h"
#include "Korvane/shell/NavigationItem.h"
#include "KorvaneKit/notebooks/NotebookStore.h"

namespace korvane {

class WindowModel;

// The notebooks page's list: the notebooks of one sidebar collection, sorted by name and
// narrowed by the window's notebooks search text, the rows the user selected and the one
// notebook the editor shows. The selection holds ids, so a notebook deleted in any way (this
// window, another one, the sidebar erasing Recently Deleted, a folder deleted with its
// notebooks) never lingers: the shown one gives way to "No Notebook Selected" at once.
// Lives on the GUI thread.
class NotebooksListModel : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role { idRole = Qt::UserRole + 1, previewRole, locationRole };

    NotebooksListModel(NotebookStore& store, WindowModel& window, QObject* parent = nullptr);

    // Shows another collection: a new title and list, and an empty selection.
    void setCollection(const NotebookNavigationItem& collection);
    const NotebookNavigationItem& collection() const { return collection_; }
    NotebookStore& store() { return store_; }
    // The window title while no notebook is shown; a folder's current name (titleChanged),
    // or the last one it had once it is gone.
    const QString& titleText() const { return titleText_; }
    // Whether the toolbar offers "New Notebook" (everywhere but in Recently Deleted, and
    // only while the store can keep it).
    bool offersNewNotebook() const;
    // Whether the store can be used. While it cannot, the page shows unavailableMessage() in
    // place of the list and nothing here changes notebooks: whatever was typed could not be
    // kept.
    bool isStoreAvailable() const { return store_.isAvailable(); }
    QString unavailableMessage() const;

    // The collection's notebooks, sorted by name, not narrowed by the search text.
    std::vector<std::shared_ptr<Notebook>> notebooks() const;
    // The listed notebooks: those whose name or a visible row's text holds the search text,
    // ignoring case.
    std::vector<std::shared_ptr<Notebook>> filteredNotebooks() const;
    // Whether the list gives way to "No Notebooks Found".
    bool showsNoMatch() const;
    std::shared_ptr<Notebook> notebookAt(int row) const;

    const std::vector<std::string>& selectedNotebookIds() const { return selectedIds_; }
    // The user's selection in the list, in the order the rows were selected.
    void setSelectedNotebookIds(std::vector<std::string> ids);
    std::shared_ptr<Notebook> shownNotebook() const;

    // Creates "Notebook" (in the collection's folder, or the window's sidebar folder), saves
    // it and, once saved, selects and shows it. A failed save is logged and selects nothing.
    void addNewNotebook();
    // The list's delete command, by positions in the listed notebooks; others are ignored.
    void deleteNotebooksAt(const std::vector<int>& positions);
    // Moves to Recently Deleted, or, there, deletes for good. One undo step.
    void deleteNotebooks(const std::vector<std::shared_ptr<Notebook>>& notebooks);
    // Brings notebooks back from Recently Deleted (into no folder). One undo step. When the
    // shown notebook was among them, the notebook listed next is selected, or none.
    void restoreNotebooks(const std::vector<std::shared_ptr<Notebook>>& notebooks);
    static QString deleteActionName(size_t count);
    static QString restoreActionName(size_t count);

    // The ids a context menu on `row` acts on: the selection when that row is selected,
    // otherwise the row itself; none on empty space (a negative row).
    std::vector<std::string> clickedIds(int row) const;
    // The context menu for those ids; no entries when none resolves to a notebook. A single
    // notebook outside Recently Deleted can be renamed (renameRequested).
    std::vector<MenuEntry> contextMenu(const std::vector<std::string>& clickedIds);

    // Reads the collection again (the store finished loading).
    void refresh();

    // QAbstractListModel
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Command text dropped onto a notebook appends command rows to it (NotebookListDrop); a
    // notebook's name is edited in place. Neither while the store is unavailable.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;

    // The first visible row's text as one line of plain text; empty without rows.
    static QString previewText(const Notebook& notebook);
    static QString locationText(const Notebook& notebook);

  signals:
    void selectionChanged();
    void shownNotebookChanged();
    void noMatchChanged();
    // titleText() changed (the shown folder was renamed).
    void titleChanged();
    // The store became unavailable.
    void storeAvailabilityChanged();
    // The context menu's Rename: the view opens the name field of that notebook.
    void renameRequested(const QString& id);

  private:
    NotebookPredicate predicate() const;
    // Redraws the listed notebooks whose rows alone a change touched, when that is all it
    // did and leaves the list as it is; false when the list has to be read again.
    bool redrawNotebooksOfRows(const ChangeSet& changes);
    void reload();
    void followFolderName();
    void searchTextChanged();
    void applySelection(std::vector<std::string> ids);
    void setShown(const std::string& id);
    void notebookDeleted(const std::string& id);
    void forgetDeleted();

    NotebookStore& store_;
    WindowModel& window_;
    std::shared_ptr<const LocalizedStandardComparison> comparison_;
    NotebookNavigationItem collection_;
    QString titleText_;
    std::vector<std::shared_ptr<Notebook>> rows_;
    bool showsNoMatch_ = false;
    std::vector<std::string> selectedIds_;
    std::string shownId_;
    StoreObservation changes_;
    StoreObservation notifications_;
};

}  // namespace korvane
