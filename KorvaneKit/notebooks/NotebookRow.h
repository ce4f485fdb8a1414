#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "KorvaneKit/notebooks/ModelObject.h"
#include "KorvaneKit/notebooks/NotebookRowType.h"

namespace korvane {

class Notebook;

// One row of a notebook: a note's Markdown, a command line or a link, by its type.
class NotebookRow final : public ModelObject {
  public:
    static constexpr EntityKind entityKind = EntityKind::notebookRow;

    // The three given values; not trashed, in no notebook.
    explicit NotebookRow(int64_t itemOrder = 0, std::string text = {},
                         NotebookRowType type = NotebookRowType::note);
    // An object being loaded: its stored id, every attribute at its default.
    explicit NotebookRow(StoredId id) : ModelObject(entityKind, std::move(id)) {}

    // The row's position among its notebook's rows.
    int64_t itemOrder() const { return itemOrder_; }
    void setItemOrder(int64_t itemOrder);
    const std::string& text() const { return text_; }
    void setText(std::string text);
    // The kind; absent when the stored value is none of the three (such a row shows as a
    // note, and its stored value is kept as it is).
    std::optional<NotebookRowType> type() const { return notebookRowTypeFromRaw(rawType_); }
    int64_t rawType() const { return rawType_; }
    void setType(NotebookRowType type);
    bool trashed() const { return trashed_; }
    void setTrashed(bool trashed);

    // The notebook it belongs to; absent when none (or when that notebook is gone).
    std::shared_ptr<Notebook> notebook() const { return notebook_.lock(); }
    // Also adds the row to the notebook's rows (and takes it out of the old one's).
    void setNotebook(const std::shared_ptr<Notebook>& notebook);

  private:
    friend class NotebookStore;

    int64_t itemOrder_ = 0;
    std::string text_;
    int64_t rawType_ = 0;
    bool trashed_ = false;
    std::weak_ptr<Notebook> notebook_;
};

}  // namespace korvane
