/*
 * Builds a placeholder and changes its attributes: every setter hands assign the member pointer,
 * the new value and the attribute's name, and setNotebook hands relink both sides of the link.
 */
#include "KorvaneKit/notebooks/Placeholder.h"

#include "KorvaneKit/notebooks/Notebook.h"

namespace korvane {

// Only this constructor stamps the current time; the StoredId one leaves created_ at its default
// for the loader to fill.
Placeholder::Placeholder(std::string name, std::string value)
    : ModelObject(EntityKind::placeholder),
      name_(std::move(name)),
      value_(std::move(value)),
      created_(dateNow()) {}

void Placeholder::setName(std::string name) {
    assign(*this, &Placeholder::name_, std::move(name), "name");
}

void Placeholder::setValue(std::string value) {
    assign(*this, &Placeholder::value_, std::move(value), "value");
}

void Placeholder::setCreated(Date created) {
    assign(*this, &Placeholder::created_, created, "created");
}

void Placeholder::setTrashed(bool trashed) {
    assign(*this, &Placeholder::trashed_, trashed, "trashed");
}

void Placeholder::setNotebook(const std::shared_ptr<Notebook>& notebook) {
    relink(*this, &Placeholder::notebook_, &Notebook::placeholders_, notebook, std::nullopt,
           "notebook");
}

}  // namespace korvane
