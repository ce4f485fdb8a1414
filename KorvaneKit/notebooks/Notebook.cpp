/*
 * Gives notebooks their recorded edits, their visible views and their removal, and adds command
 * rows to them. Each setter goes through assign or relink, so a write to an inserted notebook
 * becomes a pending, undoable store change. setFolder also keeps the folder's notebooks list in
 * step. Removal and row appending run inside store.performChange, so their several writes count as
 * one change.
 */
#include "KorvaneKit/notebooks/Notebook.h"

#include <algorithm>
#include <limits>

#include "KorvaneKit/notebooks/Folder.h"
#include "KorvaneKit/notebooks/NotebookRow.h"
#include "KorvaneKit/notebooks/NotebookStore.h"
#include "KorvaneKit/notebooks/Placeholder.h"

namespace korvane {

Notebook::Notebook(std::string name) : ModelObject(EntityKind::notebook), name_(std::move(name)) {}

void Notebook::setName(std::string name) {
    assign(*this, &Notebook::name_, std::move(name), "name");
}

void Notebook::setTrashed(bool trashed) {
    assign(*this, &Notebook::trashed_, trashed, "trashed");
}

void Notebook::setFolder(const std::shared_ptr<Folder>& folder) {
    // std::nullopt puts the notebook at the end of the new folder's list.
    relink(*this, &Notebook::folder_, &Folder::notebooks_, folder, std::nullopt, "folder");
}

std::vector<std::shared_ptr<NotebookRow>> Notebook::visibleRows() const {
    std::vector<std::shared_ptr<NotebookRow>> visible;
    std::copy_if(rows_.begin(), rows_.end(), std::back_inserter(visible),
                 [](const auto& row) { return !row->trashed(); });
    // stable_sort keeps rows of equal itemOrder in rows() order. For example, orders 2, 1, 2 come
    // out as the 1, then the two 2s as they stood.
    std::stable_sort(visible.begin(), visible.end(),
                     [](const auto& a, const auto& b) { return a->itemOrder() < b->itemOrder(); });
    return visible;
}

std::vector<std::shared_ptr<Placeholder>> Notebook::visiblePlaceholders() const {
    std::vector<std::shared_ptr<Placeholder>> visible;
    std::copy_if(placeholders_.begin(), placeholders_.end(), std::back_inserter(visible),
                 [](const auto& placeholder) { return !placeholder->trashed(); });
    // Placeholders with equal created dates keep their placeholders() order.
    std::stable_sort(visible.begin(), visible.end(),
                     [](const auto& a, const auto& b) { return a->created() < b->created(); });
    return visible;
}

void Notebook::moveToTrashOrDelete(NotebookStore& store) {
    auto self = std::static_pointer_cast<Notebook>(shared_from_this());
    store.performChange([&] {
        // On the first call the notebook only goes to the trash and leaves its folder; its rows
        // and placeholders stay linked.
        if (!trashed_) {
            setTrashed(true);
            setFolder(nullptr);
        } else {
            // A copy: each deletion takes the row out of rows_.
            const auto rows = rows_;
            for (const auto& row : rows) {
                store.deleteObject(row);
            }
            store.deleteObject(self);
        }
        // Posted in both branches, inside the same change as the writes.
        store.post({notebookDeletedNotification, id()});
    });
}

NotebookPredicate Notebook::trashedPredicate(bool trashed) {
    return [trashed](const Notebook& notebook) { return notebook.trashed() == trashed; };
}

NotebookPredicate Notebook::inFolderPredicate(const std::string& folderId) {
    return [folderId](const Notebook& notebook) {
        const auto folder = notebook.folder();
        // A folder that is gone locks to null, so the notebook fails the match.
        return !notebook.trashed() && folder && folder->id() == folderId;
    };
}

NotebookPredicate Notebook::rootPredicate() {
    return [](const Notebook& notebook) { return !notebook.trashed() && !notebook.folder(); };
}

void appendCommandRows(const std::vector<std::string>& texts,
                       const std::shared_ptr<Notebook>& notebook, NotebookStore& store) {
    if (texts.empty()) {
        return;
    }
    // Starting at -1 gives the first row of an empty notebook order 0. For example, existing
    // orders 0 and 4 give the new rows 5, 6 and so on.
    int64_t highest = -1;
    // Trashed rows are counted too, so a new row never shares an order with any row in rows().
    for (const auto& row : notebook->rows()) {
        highest = std::max(highest, row->itemOrder());
    }
    int64_t next = highest + 1;
    store.performChange([&] {
        for (const auto& text : texts) {
            auto row = std::make_shared<NotebookRow>(next, text, NotebookRowType::command);
            row->setNotebook(notebook);
            store.insert(row);
            ++next;
        }
    });
}

}  // namespace korvane
