/*
 * Keeps undo steps as groups of callbacks. registerUndo adds to the innermost open group;
 * endUndoGrouping folds a nested group into the one around it, or hands the outermost to push,
 * which files it on the undo or redo stack. undo and redo pop a step and run its actions inside a
 * fresh group, so what they register becomes the opposite step. The undoing_ and redoing_ flags
 * steer push, and coalescing_ lets repeated keyed steps collapse.
 */
#include "KorvaneKit/notebooks/UndoManager.h"

#include <stdexcept>

namespace korvane {

void UndoManager::beginUndoGrouping() {
    open_.emplace_back();
}

void UndoManager::endUndoGrouping() {
    if (open_.empty()) {
        throw std::logic_error("endUndoGrouping without an open group");
    }
    Group group = std::move(open_.back());
    open_.pop_back();
    if (open_.empty()) {
        push(std::move(group));
        return;
    }
    Group& outer = open_.back();
    if (!group.entries.empty()) {
        // The outer group keeps a shared key only while every entry so far carries the same
        // non-empty one; an empty nested group changes nothing.
        if (outer.entries.empty()) {
            outer.coalescingKey = group.coalescingKey;
            outer.keyed = group.keyed;
        } else if (!group.keyed || outer.coalescingKey != group.coalescingKey) {
            outer.keyed = false;
        }
        for (auto& entry : group.entries) {
            outer.entries.push_back(std::move(entry));
        }
    }
    if (outer.name.empty()) {
        outer.name = group.name;
    }
}

void UndoManager::registerUndo(const void* target, Action action,
                               const std::string& coalescingKey) {
    // With no group open, the action is wrapped in a group of its own, which endUndoGrouping then
    // pushes at once.
    const bool ownGroup = open_.empty();
    if (ownGroup) {
        beginUndoGrouping();
    }
    Group& group = open_.back();
    if (group.entries.empty()) {
        group.coalescingKey = coalescingKey;
        group.keyed = !coalescingKey.empty();
    } else if (coalescingKey.empty() || group.coalescingKey != coalescingKey) {
        group.keyed = false;
    }
    group.entries.push_back({target, std::move(action)});
    if (ownGroup) {
        endUndoGrouping();
    }
}

void UndoManager::push(Group group) {
    if (group.entries.empty()) {
        return;
    }
    if (!group.keyed) {
        group.coalescingKey.clear();
    }
    if (undoing_) {
        redoStack_.push_back(std::move(group));
        return;
    }
    // Example: keystrokes keyed "title" typing "a" then "b": the "a" step is pushed and sets
    // coalescing_, the "b" step is dropped, so one undo restores the text from before "a".
    if (!redoing_) {
        redoStack_.clear();
        // The step before already restores the value this step's keystroke replaced.
        if (coalescing_ && !group.coalescingKey.empty() && !undoStack_.empty() &&
            undoStack_.back().coalescingKey == group.coalescingKey) {
            return;
        }
        coalescing_ = !group.coalescingKey.empty();
    }
    undoStack_.push_back(std::move(group));
}

void UndoManager::setActionName(const std::string& name) {
    if (!open_.empty()) {
        // front() is the outermost open group, the one that becomes the step.
        open_.front().name = name;
    } else if (!undoStack_.empty()) {
        undoStack_.back().name = name;
    }
}

std::string UndoManager::undoActionName() const {
    return undoStack_.empty() ? std::string() : undoStack_.back().name;
}

std::string UndoManager::redoActionName() const {
    return redoStack_.empty() ? std::string() : redoStack_.back().name;
}

void UndoManager::undo() {
    run(undoStack_, Event::willUndo, Event::didUndo, undoing_);
}

void UndoManager::redo() {
    run(redoStack_, Event::willRedo, Event::didRedo, redoing_);
}

void UndoManager::run(std::vector<Group>& from, Event will, Event did, bool& flag) {
    if (!open_.empty()) {
        throw std::logic_error("undo or redo while an undo group is open");
    }
    coalescing_ = false;
    if (from.empty()) {
        return;
    }
    Group group = std::move(from.back());
    from.pop_back();
    // Set before the observers hear of it, so that what they do is part of this step.
    flag = true;
    notify(will);
    // Registrations made by the actions collect in this group; push still sees the flag set and
    // files them without clearing the redo stack.
    beginUndoGrouping();
    open_.back().name = group.name;
    try {
        for (auto entry = group.entries.rbegin(); entry != group.entries.rend(); ++entry) {
            entry->action();
        }
    } catch (...) {
        // Partial registrations are discarded, and observers still get the closing event before
        // the exception goes on.
        open_.clear();
        notify(did);
        flag = false;
        throw;
    }
    endUndoGrouping();
    notify(did);
    flag = false;
}

void UndoManager::removeAllActions(const void* target) {
    const auto strip = [target](std::vector<Group>& groups) {
        for (auto& group : groups) {
            std::erase_if(group.entries, [target](const Entry& e) { return e.target == target; });
        }
        std::erase_if(groups, [](const Group& group) { return group.entries.empty(); });
    };
    strip(undoStack_);
    strip(redoStack_);
    // Open groups are kept even when emptied, so begin and end calls still pair.
    for (auto& group : open_) {
        std::erase_if(group.entries, [target](const Entry& e) { return e.target == target; });
    }
}

uint64_t UndoManager::addObserver(std::function<void(Event)> observer) {
    const uint64_t key = nextObserver_++;
    observers_.emplace(key, std::move(observer));
    return key;
}

void UndoManager::removeObserver(uint64_t key) {
    observers_.erase(key);
}

void UndoManager::notify(Event event) {
    // A copy, so observers may add or remove observers while being notified.
    const auto observers = observers_;
    for (const auto& [key, observer] : observers) {
        observer(event);
    }
}

}  // namespace korvane
