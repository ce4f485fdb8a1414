#pragma once

#include <memory>
#include <string>
#include <vector>

#include "KorvaneKit/notebooks/ModelObject.h"

namespace korvane {

class Notebook;

// A named group of notebooks. Deleting a folder leaves its notebooks outside any folder.
class Folder final : public ModelObject {
  public:
    static constexpr EntityKind entityKind = EntityKind::folder;

    // The given name and no notebooks; not in any store until inserted.
    explicit Folder(std::string name = {});
    // An object being loaded: its stored id, every attribute at its default.
    explicit Folder(StoredId id) : ModelObject(entityKind, std::move(id)) {}

    const std::string& name() const { return name_; }
    void setName(std::string name);

    // The notebooks whose folder this is, in the order they joined it. Written through
    // Notebook::setFolder.
    const std::vector<std::shared_ptr<Notebook>>& notebooks() const { return notebooks_; }

  private:
    friend class Notebook;
    friend class NotebookStore;

    std::string name_;
    std::vector<std::shared_ptr<Notebook>> notebooks_;
};

}  // namespace korvane
