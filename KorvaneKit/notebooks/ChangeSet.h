#pragma once

#include <set>
#include <string>

namespace korvane {

// The objects that one outermost change of a notebook store inserted, updated and deleted,
// by id. An object appears in at most one of the three sets: one inserted and deleted within
// the same change appears in none.
struct ChangeSet {
    std::set<std::string> inserted;
    std::set<std::string> updated;
    std::set<std::string> deleted;

    bool empty() const { return inserted.empty() && updated.empty() && deleted.empty(); }

    void noteInserted(const std::string& id) {
        if (deleted.erase(id) > 0) {
            updated.insert(id);
        } else {
            inserted.insert(id);
        }
    }
    void noteUpdated(const std::string& id) {
        if (inserted.count(id) == 0 && deleted.count(id) == 0) {
            updated.insert(id);
        }
    }
    void noteDeleted(const std::string& id) {
        updated.erase(id);
        if (inserted.erase(id) == 0) {
            deleted.insert(id);
        }
    }
};

// A notification that a store hands its observers after the change set it belongs to.
struct StoreNotification {
    std::string name;
    // The id of the object the notification is about.
    std::string objectId;
};

// Posted after a notebook went to Recently Deleted or was deleted for good.
inline constexpr const char* notebookDeletedNotification = "notebook.deleted";
// Posted when the store's availability changed: its load ended and it can be used, or it
// stopped being usable (it failed to load, or a save found its file unusable); no object.
// NotebookStore::state() says which.
inline constexpr const char* storeAvailabilityNotification = "store.availability";
// Posted when a save of the usable store failed where the one before did not, or went
// through after one that failed; no object. NotebookStore::saveFailure() says which.
inline constexpr const char* storeSaveFailureNotification = "store.saveFailure";

}  // namespace korvane
