/*
 * Setters of a notebook row. Each hands `assign` the member, the new value and the attribute's
 * name. The notebook link goes through `relink` together with the notebook's `rows_` list, so both
 * sides of the link change in one call.
 */
#include "KorvaneKit/notebooks/NotebookRow.h"

#include "KorvaneKit/notebooks/Notebook.h"

namespace korvane {

NotebookRow::NotebookRow(int64_t itemOrder, std::string text, NotebookRowType type)
    : ModelObject(EntityKind::notebookRow),
      itemOrder_(itemOrder),
      text_(std::move(text)),
      rawType_(rawValue(type)) {}

void NotebookRow::setItemOrder(int64_t itemOrder) {
    assign(*this, &NotebookRow::itemOrder_, itemOrder, "itemOrder");
}

void NotebookRow::setText(std::string text) {
    assign(*this, &NotebookRow::text_, std::move(text), "text");
}

void NotebookRow::setType(NotebookRowType type) {
    // Stores the enum's raw number, the form the store keeps and `type()` decodes.
    assign(*this, &NotebookRow::rawType_, rawValue(type), "type");
}

void NotebookRow::setTrashed(bool trashed) {
    assign(*this, &NotebookRow::trashed_, trashed, "trashed");
}

void NotebookRow::setNotebook(const std::shared_ptr<Notebook>& notebook) {
    relink(*this, &NotebookRow::notebook_, &Notebook::rows_, notebook, std::nullopt, "notebook");
}

}  // namespace korvane
