#pragma once

#include <compare>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <vector>

#include "KorvaneKit/platform/cloud/Identifiers.h"

namespace korvane::cloud {

// A record change waiting to be sent.
struct PendingRecordZoneChange {
    enum class Kind { saveRecord, deleteRecord };
    Kind kind;
    RecordID recordID;

    static PendingRecordZoneChange save(RecordID id) { return {Kind::saveRecord, std::move(id)}; }
    static PendingRecordZoneChange remove(RecordID id) {
        return {Kind::deleteRecord, std::move(id)};
    }
    auto operator<=>(const PendingRecordZoneChange&) const = default;
    bool operator==(const PendingRecordZoneChange&) const = default;
};

// A zone change waiting to be sent.
struct PendingDatabaseChange {
    enum class Kind { saveZone, deleteZone };
    Kind kind;
    RecordZoneID zoneID;

    static PendingDatabaseChange save(RecordZoneID id) { return {Kind::saveZone, std::move(id)}; }
    static PendingDatabaseChange remove(RecordZoneID id) {
        return {Kind::deleteZone, std::move(id)};
    }
    auto operator<=>(const PendingDatabaseChange&) const = default;
    bool operator==(const PendingDatabaseChange&) const = default;
};

// Changes in the order they were added, each at most once: adding one that is there, or
// removing one that is not, does nothing. Thread-safe; readers get snapshots. Adding and
// removing one change costs a lookup, not a pass over the whole set, and `first` reads only
// as far as it needs: a first upload holds every row of the history here.
template <typename Change>
class OrderedChangeSet {
  public:
    // Returns whether anything changed.
    bool add(const std::vector<Change>& changes) {
        std::lock_guard lock(mutex_);
        bool changed = false;
        for (const auto& change : changes) {
            if (!members_.contains(change)) {
                order_.push_back(change);
                members_.emplace(change, std::prev(order_.end()));
                changed = true;
            }
        }
        return changed;
    }
    bool remove(const std::vector<Change>& changes) {
        std::lock_guard lock(mutex_);
        bool changed = false;
        for (const auto& change : changes) {
            if (const auto found = members_.find(change); found != members_.end()) {
                order_.erase(found->second);
                members_.erase(found);
                changed = true;
            }
        }
        return changed;
    }
    bool contains(const Change& change) const {
        std::lock_guard lock(mutex_);
        return members_.contains(change);
    }
    std::vector<Change> snapshot() const {
        std::lock_guard lock(mutex_);
        return {order_.begin(), order_.end()};
    }
    // The first `limit` changes, in order, that `include` accepts (it runs under the set's
    // lock, so it must not call the set).
    std::vector<Change> first(size_t limit,
                              const std::function<bool(const Change&)>& include) const {
        std::lock_guard lock(mutex_);
        std::vector<Change> found;
        for (auto it = order_.begin(); it != order_.end() && found.size() < limit; ++it) {
            if (!include || include(*it)) {
                found.push_back(*it);
            }
        }
        return found;
    }
    size_t size() const {
        std::lock_guard lock(mutex_);
        return order_.size();
    }
    bool empty() const {
        std::lock_guard lock(mutex_);
        return order_.empty();
    }

  private:
    mutable std::mutex mutex_;
    std::list<Change> order_;
    std::map<Change, typename std::list<Change>::iterator> members_;
};

}  // namespace korvane::cloud
