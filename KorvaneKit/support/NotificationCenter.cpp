/*
 * Keeps observers in a multimap from name to a token and callback, all under one mutex that post
 * also holds while calling them, so a removal waits for a running post.
 */
#include "KorvaneKit/support/NotificationCenter.h"

#include <iterator>

namespace korvane {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

std::shared_ptr<void> NotificationCenter::addObserver(const std::string& name, Observer observer) {
    int token = 0;
    {
        std::lock_guard lock(mutex_);
        token = nextToken_++;
        observers_.emplace(name, std::make_pair(token, std::move(observer)));
    }
    // An empty pointer still runs its deleter when its last copy goes, which erases the observer
    // by token, so the center must outlive every handle.
    return std::shared_ptr<void>(nullptr, [this, token](void*) { removeObserver(token); });
}

void NotificationCenter::post(const std::string& name) {
    std::lock_guard lock(mutex_);
    // A multimap keeps equal keys in insertion order.
    const auto [first, last] = observers_.equal_range(name);
    for (auto it = first; it != last; ++it) {
        it->second.second();
    }
}

void NotificationCenter::removeObserver(int token) {
    std::lock_guard lock(mutex_);
    std::erase_if(observers_, [token](const auto& entry) { return entry.second.first == token; });
}

}  // namespace korvane
