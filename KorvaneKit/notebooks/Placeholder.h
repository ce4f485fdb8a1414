#pragma once

#include <memory>
#include <string>

#include "KorvaneKit/notebooks/ModelObject.h"
#include "KorvaneKit/support/Date.h"

namespace korvane {

class Notebook;

// One named value of a notebook, which fills the placeholders of its command rows.
class Placeholder final : public ModelObject {
  public:
    static constexpr EntityKind entityKind = EntityKind::placeholder;

    // The given name and value, created now, not trashed, in no notebook.
    explicit Placeholder(std::string name = {}, std::string value = {});
    // An object being loaded: its stored id, every attribute at its default.
    explicit Placeholder(StoredId id) : ModelObject(entityKind, std::move(id)) {}

    const std::string& name() const { return name_; }
    void setName(std::string name);
    const std::string& value() const { return value_; }
    void setValue(std::string value);
    Date created() const { return created_; }
    void setCreated(Date created);
    bool trashed() const { return trashed_; }
    void setTrashed(bool trashed);

    // The notebook it belongs to; absent when none (or when that notebook is gone).
    std::shared_ptr<Notebook> notebook() const { return notebook_.lock(); }
    // Also adds the placeholder to the notebook's placeholders (and takes it out of the old
    // one's).
    void setNotebook(const std::shared_ptr<Notebook>& notebook);

  private:
    friend class NotebookStore;

    std::string name_;
    std::string value_;
    Date created_;
    bool trashed_ = false;
    std::weak_ptr<Notebook> notebook_;
};

}  // namespace korvane
