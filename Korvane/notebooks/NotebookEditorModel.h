#pragma once

#include <QMimeData>
#include <QObject>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Korvane/shell/FocusedActions.h"
#include "KorvaneKit/notebooks/NotebookStore.h"

namespace korvane {

// The editor of one notebook: its visible rows in order, the viewing and editing modes, the
// rows the user selected, the row editor that has the focus, and every row operation, each
// one named undo step after which the rows are numbered 0, 1, 2, … again. Lives on the GUI
// thread; a new notebook gets a new editor.
class NotebookEditorModel : public QObject {
    Q_OBJECT

  public:
    enum class RowMove { up, down, toTop, toBottom };

    NotebookEditorModel(NotebookStore& store, std::shared_ptr<Notebook> notebook,
                        QObject* parent = nullptr);
    ~NotebookEditorModel() override;

    const std::shared_ptr<Notebook>& notebook() const { return notebook_; }
    NotebookStore& store() const { return store_; }
    // The notebook's rows that are not deleted, by position.
    std::vector<std::shared_ptr<NotebookRow>> rows() const;
    // The notebook's placeholder values by trimmed name; the oldest of two equal names wins,
    // and a placeholder whose value is empty gives none.
    std::map<std::string, std::string> placeholderValues() const;

    bool isEditing() const { return editing_; }
    void setEditing(bool editing);
    void toggleEditing();
    // "Notebook" or "Notebook (Editing)".
    QString subtitle() const;
    // The window title: the notebook's name and the subtitle.
    QString windowTitle() const;

    const std::vector<std::string>& selectedRowIds() const { return selected_; }
    void setSelectedRowIds(std::vector<std::string> ids);
    const std::string& focusedRowId() const { return focusedRow_; }
    void setFocusedRowId(const std::string& id);

    // Moves the notebook to Recently Deleted; one already there asks to erase it instead.
    void deleteNotebook();
    // Deletes the notebook (already in Recently Deleted) for good, as "Delete Notebook".
    void eraseNotebook();
    // "Delete “name” permanently?"
    QString eraseQuestion() const;

    // An empty row after the last selected one (at the end with none selected); once the
    // list had a chance to show it, it is the only selected row and has the focus.
    void addRow(NotebookRowType type);
    void deleteSelectedRows();
    // Soft-deletes the rows (they stay in the store, trashed) and unselects them.
    void deleteRows(const std::vector<std::string>& ids);
    // The row menu's Delete: the selection when the row is selected, otherwise the row alone.
    void deleteRowFromItsMenu(const std::string& id);
    // Moves the selected rows as one block; nothing happens with none selected.
    void moveSelectedRows(RowMove move);
    // The list's drag reordering: the rows at `positions` land before the row at
    // `destination` (positions as before the move).
    void moveRows(const std::vector<int>& positions, int destination);
    // One command row per text from `position` on, as "Add to Notebook".
    void insertCommandRows(const QStringList& texts, int position);

    // The selected rows' texts with the placeholders filled, in display order.
    QStringList copySelectedRows() const;
    // Edit ▸ Copy: one item, "text/plain" with the texts joined by line feeds and the same
    // texts apart as History's commands; none with nothing selected.
    std::unique_ptr<QMimeData> copyMimeData() const;

    // Publishes the editor's menu actions into the window's: Edit/View while the notebook
    // is not deleted, Delete always, and the seven row actions while editing; none while the
    // store cannot be used.
    void publishActions(FocusedActions& actions);
    void withdrawActions();

    static QString addRowActionName(NotebookRowType type);
    static QString deleteRowsActionName(size_t count);
    static QString moveRowsActionName(size_t count);

  signals:
    void rowsChanged();
    void editingChanged();
    void selectionChanged();
    void focusedRowChanged();
    void titleChanged();
    // The notebook is in Recently Deleted and the user asked to delete it: confirm first.
    void eraseConfirmationRequested();

  private:
    std::vector<int> selectedIndices(const std::vector<std::shared_ptr<NotebookRow>>& rows) const;
    void renumber(const std::vector<std::shared_ptr<NotebookRow>>& rows);
    void moveRowsTo(std::vector<std::shared_ptr<NotebookRow>> rows,
                    const std::vector<int>& positions, int destination);
    void updateActions();
    // Whether a change touched this notebook's rows or placeholders.
    bool concerns(const ChangeSet& changes);

    NotebookStore& store_;
    std::shared_ptr<Notebook> notebook_;
    bool editing_ = false;
    std::vector<std::string> selected_;
    std::string focusedRow_;
    FocusedActions* actions_ = nullptr;
    // The ids of the notebook's rows and placeholders, deleted ones included.
    std::set<std::string> ownIds_;
    StoreObservation changes_;
    StoreObservation notifications_;
};

}  // namespace korvane
