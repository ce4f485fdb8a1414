/*
 * Connects a notebook editor to drag and drop: payload and dragMimeData describe rows leaving the
 * editor, while insertDroppedItems and dropStrings take drops in. Each drop checks acceptsDrops
 * first. A dropped item naming a row this editor shows, in the same store, is moved through
 * moveDroppedRows and the editor's moveRows. Every other non-empty text becomes a new command row
 * through insertCommandRows. Every row change goes through the editor.
 */
#include "Korvane/notebooks/NotebookRowDrops.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "KorvaneKit/storage/NotebookPlaceholders.h"

namespace korvane {

std::vector<NotebookRowDrag> NotebookRowDrops::payload(
    const std::vector<std::shared_ptr<NotebookRow>>& rows) const {
    // Placeholder values are read once and applied to every row, so the drag carries filled-in
    // text rather than the raw placeholders.
    const auto values = editor_.placeholderValues();
    // Tagging each row with the store identifier means a drop into another store's editor never
    // matches that editor's rows.
    const std::string& store = editor_.store().storeIdentifier();
    std::vector<NotebookRowDrag> dragged;
    dragged.reserve(rows.size());
    for (const auto& row : rows) {
        dragged.push_back(
            {{store, row->id()}, NotebookPlaceholders::substitute(row->text(), values)});
    }
    return dragged;
}

std::unique_ptr<QMimeData> NotebookRowDrops::dragMimeData(
    const std::vector<std::shared_ptr<NotebookRow>>& rows) const {
    return NotebookRowDrag::mimeData(payload(rows));
}

bool NotebookRowDrops::acceptsDrops() const {
    // A notebook in Recently Deleted or an unavailable store refuses every drop.
    return !editor_.notebook()->trashed() && editor_.store().isAvailable();
}

bool NotebookRowDrops::insertDroppedItems(const std::vector<NotebookDropItem>& items,
                                          int position) {
    if (!acceptsDrops()) {
        return false;
    }
    const std::string& store = editor_.store().storeIdentifier();
    // The rows shown now, by id: an id that names none of them (another notebook's row, one
    // deleted meanwhile, another store's) is only text.
    std::unordered_map<std::string, std::shared_ptr<NotebookRow>> shown;
    // The row map is built only when some item names this store, so a drop of plain text never
    // reads the rows.
    const bool namesRows = std::any_of(items.begin(), items.end(), [&store](const auto& item) {
        return item.rowID && item.rowID->store == store;
    });
    if (namesRows) {
        for (auto& row : editor_.rows()) {
            shown.emplace(row->id(), std::move(row));
        }
    }
    std::vector<std::shared_ptr<NotebookRow>> moved;
    QStringList texts;
    for (const auto& item : items) {
        // An item naming a row that is not shown falls through and is inserted as its text, if it
        // has any.
        if (item.rowID && item.rowID->store == store) {
            if (const auto found = shown.find(item.rowID->row); found != shown.end()) {
                moved.push_back(found->second);
                continue;
            }
        }
        if (!item.text.isEmpty()) {
            texts.push_back(item.text);
        }
    }
    // Texts go right after the moved block, at the position moveDroppedRows returns; with nothing
    // moved they go at the drop position.
    int at = position;
    if (!moved.empty()) {
        at = moveDroppedRows(moved, position);
    }
    editor_.insertCommandRows(texts, at);
    // True when the drop changed something: a row moved or a text was inserted.
    return !moved.empty() || !texts.isEmpty();
}

int NotebookRowDrops::moveDroppedRows(const std::vector<std::shared_ptr<NotebookRow>>& rows,
                                      int position) {
    const auto current = editor_.rows();
    std::unordered_map<const NotebookRow*, int> positions;
    // Rows are matched by object identity, and dropped rows that are no longer shown are left out
    // of the move.
    for (size_t i = 0; i < current.size(); ++i) {
        positions.emplace(current[i].get(), static_cast<int>(i));
    }
    // std::set sorts the positions and removes duplicates, so a row dropped twice moves once and
    // moveRows gets the positions in ascending order.
    std::set<int> offsets;
    std::unordered_set<const NotebookRow*> given;
    for (const auto& row : rows) {
        if (const auto found = positions.find(row.get()); found != positions.end()) {
            offsets.insert(found->second);
            given.insert(row.get());
        }
    }
    if (offsets.empty()) {
        return position;
    }
    const int count = static_cast<int>(current.size());
    editor_.moveRows(std::vector<int>(offsets.begin(), offsets.end()),
                     std::clamp(position, 0, count));
    const auto after = editor_.rows();
    // The last moved row is searched from the end, and the position after it is returned. Rows A–E
    // with A and B dropped before E (4) become C D A B E, so B sits at 3 and 4 is returned.
    for (size_t i = after.size(); i-- > 0;) {
        if (given.count(after[i].get()) > 0) {
            return static_cast<int>(i) + 1;
        }
    }
    // Reached only when none of the moved rows is shown after the move; the texts then go at the
    // end.
    return static_cast<int>(after.size());
}

bool NotebookRowDrops::dropStrings(const QStringList& strings) {
    if (!acceptsDrops()) {
        return false;
    }
    QStringList kept;
    for (const auto& string : strings) {
        // A string of spaces is a command too: nothing is trimmed.
        if (!string.isEmpty()) {
            kept.push_back(string);
        }
    }
    // With no non-empty string left, nothing changes and the drop is refused.
    if (kept.isEmpty()) {
        return false;
    }
    // Strings dropped this way go at the top of the notebook, position 0, in the order given.
    editor_.insertCommandRows(kept, 0);
    return true;
}

}  // namespace korvane
