/*
 * Builds folders with their kind and name; renames go through ModelObject's assign, under "name".
 */
#include "KorvaneKit/notebooks/Folder.h"

#include "KorvaneKit/notebooks/Notebook.h"

namespace korvane {

Folder::Folder(std::string name) : ModelObject(EntityKind::folder), name_(std::move(name)) {}

void Folder::setName(std::string name) {
    assign(*this, &Folder::name_, std::move(name), "name");
}

}  // namespace korvane
