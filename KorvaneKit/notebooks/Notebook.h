#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KorvaneKit/notebooks/ModelObject.h"

namespace korvane {

class Folder;
class NotebookRow;
class NotebookStore;
class Placeholder;

// A condition over notebooks, evaluated in memory by a fetch.
using NotebookPredicate = std::function<bool(const class Notebook&)>;

// One notebook. Deleting it deletes its rows and placeholders with it.
class Notebook final : public ModelObject {
  public:
    static constexpr EntityKind entityKind = EntityKind::notebook;

    // The given name; not trashed, no folder, no rows, no placeholders.
    explicit Notebook(std::string name = {});
    // An object being loaded: its stored id, every attribute at its default.
    explicit Notebook(StoredId id) : ModelObject(entityKind, std::move(id)) {}

    const std::string& name() const { return name_; }
    void setName(std::string name);
    // True while the notebook is in Recently Deleted.
    bool trashed() const { return trashed_; }
    void setTrashed(bool trashed);
    // Absent when the notebook lies outside any folder (or its folder is gone).
    std::shared_ptr<Folder> folder() const { return folder_.lock(); }
    // Also moves the notebook into the folder's notebooks (out of the old folder's).
    void setFolder(const std::shared_ptr<Folder>& folder);

    // In the order they joined the notebook; linked through NotebookRow::setNotebook and
    // Placeholder::setNotebook.
    const std::vector<std::shared_ptr<NotebookRow>>& rows() const { return rows_; }
    const std::vector<std::shared_ptr<Placeholder>>& placeholders() const { return placeholders_; }

    // The rows not trashed, ascending by itemOrder; rows of equal order keep the order of
    // rows().
    std::vector<std::shared_ptr<NotebookRow>> visibleRows() const;
    // The placeholders not in the trash, oldest first: of two with one name, the older fills.
    std::vector<std::shared_ptr<Placeholder>> visiblePlaceholders() const;

    // Moves a notebook to Recently Deleted (trashed, out of its folder, rows and placeholders
    // kept), or deletes one already there from `store` with every row and placeholder; then
    // hands "notebook.deleted" with its id to the store's observers. One change; neither
    // saves nor names an undo step (the caller does).
    void moveToTrashOrDelete(NotebookStore& store);

    // `trashed` equals the argument.
    static NotebookPredicate trashedPredicate(bool trashed);
    // Not trashed, and in the folder with this id.
    static NotebookPredicate inFolderPredicate(const std::string& folderId);
    // Not trashed, and in no folder.
    static NotebookPredicate rootPredicate();

  private:
    friend class NotebookRow;
    friend class Placeholder;
    friend class NotebookStore;

    std::string name_;
    bool trashed_ = false;
    std::weak_ptr<Folder> folder_;
    std::vector<std::shared_ptr<NotebookRow>> rows_;
    std::vector<std::shared_ptr<Placeholder>> placeholders_;
};

// Adds one command row per text after the notebook's last row (trashed rows count), inserted
// into `store`, as one change. Texts are kept as given; an empty list changes nothing.
// Neither saves nor names an undo step.
void appendCommandRows(const std::vector<std::string>& texts,
                       const std::shared_ptr<Notebook>& notebook, NotebookStore& store);

}  // namespace korvane
