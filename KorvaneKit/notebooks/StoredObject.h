#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KorvaneKit/notebooks/ModelObject.h"

namespace korvane {

// The stored values of one object, as the writer thread reads and writes them: plain values
// that may cross threads. Fields an entity lacks stay at their defaults.
struct StoredObject {
    EntityKind kind = EntityKind::notebook;
    std::string id;
    int64_t seq = 0;
    // Folder, Notebook and Placeholder name.
    std::string name;
    // NotebookRow text and Placeholder value.
    std::string text;
    bool trashed = false;
    int64_t itemOrder = 0;
    int64_t type = 0;
    // Placeholder creation time, seconds since 1970 with the fraction.
    double created = 0;
    // The to-one relationship: Notebook.folder, NotebookRow.notebook, Placeholder.notebook.
    std::optional<std::string> parent;
};

// What one save writes: every object to insert or update, and the ids to delete.
struct StoreSnapshot {
    std::vector<StoredObject> upserts;
    std::vector<std::pair<EntityKind, std::string>> deletions;
    // When the changes were made, seconds since 1970; 0 for the moment they are written.
    double modified = 0;

    bool empty() const { return upserts.empty() && deletions.empty(); }
};

// Everything a store file holds, each entity in insertion order.
struct StoreContents {
    std::string storeIdentifier;
    std::vector<StoredObject> objects;
};

// Where a read of a store file hands its objects, in the order of StoreContents: first how
// many there are, then each one in turn, whose texts the receiver may move away rather than
// copy once more.
struct StoredObjectSink {
    std::function<void(size_t count)> expect;
    std::function<void(StoredObject& object)> take;
};

}  // namespace korvane
