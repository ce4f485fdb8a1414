/*
 * Keeps one optional action per key in a fixed array indexed by the key's value. publish() is the
 * only writer, and withdraw() publishes an empty action. changed() fires only when a key flips
 * between published and empty, not when one action replaces another.
 */
#include "Korvane/shell/FocusedActions.h"

#include <utility>

namespace korvane {

FocusedActions::FocusedActions(QObject* parent) : QObject(parent) {}

void FocusedActions::publish(Key key, Action action) {
    // at() throws std::out_of_range for a Key whose value is at or past keyCount.
    auto& slot = actions_.at(static_cast<std::size_t>(key));
    const bool wasPublished = static_cast<bool>(slot);
    slot = std::move(action);
    if (wasPublished != static_cast<bool>(slot)) {
        emit changed(key);
    }
}

void FocusedActions::withdraw(Key key) {
    publish(key, {});
}

bool FocusedActions::isPublished(Key key) const {
    return static_cast<bool>(actions_.at(static_cast<std::size_t>(key)));
}

bool FocusedActions::trigger(Key key) const {
    // A copy: the action may withdraw or replace itself.
    const Action action = actions_.at(static_cast<std::size_t>(key));
    if (!action) {
        return false;
    }
    action();
    return true;
}

}  // namespace korvane
