/*
 * Names each entity kind for storage and gives every newly made object a random UUID text as its
 * id.
 */
#include "KorvaneKit/notebooks/ModelObject.h"

#include "KorvaneKit/support/Uuid.h"

namespace korvane {

const char* entityName(EntityKind kind) {
    switch (kind) {
        case EntityKind::folder:
            return "Folder";
        case EntityKind::notebook:
            return "Notebook";
        case EntityKind::notebookRow:
            return "NotebookRow";
        case EntityKind::placeholder:
            return "Placeholder";
    }
    // Only a value outside the four enumerators gets here.
    return "";
}

ModelObject::ModelObject(EntityKind kind) : id_(Uuid::random().text()), kind_(kind) {}

}  // namespace korvane
