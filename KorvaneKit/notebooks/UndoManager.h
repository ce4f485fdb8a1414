#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

// The undo and redo stacks of one window: groups of actions, each group one step with an
// optional name. Groups nest; a nested group becomes part of the group around it. Actions
// registered with no group open form a step of their own. While a step is undone, what its
// actions register becomes the redo step, and the other way round; any other registration
// clears the redo stack.
//
// Consecutive steps that consist only of actions with the same non-empty coalescing key
// (keystrokes into one field) stay one step: the first one's actions are kept, the later ones
// dropped, until endCoalescing(), an undo, a redo or another step.
//
// Not thread-safe: used on the thread of the window that owns it.
class UndoManager {
  public:
    using Action = std::function<void()>;
    enum class Event { willUndo, didUndo, willRedo, didRedo };

    UndoManager() = default;
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    void beginUndoGrouping();
    // Throws std::logic_error when no group is open.
    void endUndoGrouping();
    int groupingLevel() const { return static_cast<int>(open_.size()); }

    // Adds `action` to the open group (or a step of its own). `target` lets
    // removeAllActions() drop the actions of one owner.
    void registerUndo(const void* target, Action action, const std::string& coalescingKey = {});
    // Names the outermost open group, or the last step when none is open.
    void setActionName(const std::string& name);
    void endCoalescing() { coalescing_ = false; }

    bool canUndo() const { return !undoStack_.empty(); }
    bool canRedo() const { return !redoStack_.empty(); }
    // The name of the step that undo() or redo() would run; empty when unnamed or none.
    std::string undoActionName() const;
    std::string redoActionName() const;
    bool isUndoing() const { return undoing_; }
    bool isRedoing() const { return redoing_; }

    // Runs the last step's actions, last registered first. Throws std::logic_error while a
    // group is open; does nothing when there is no step.
    void undo();
    void redo();

    // Drops every action registered for `target`, and steps left empty.
    void removeAllActions(const void* target);

    // Calls `observer` around every undo and redo; returns a key for removeObserver().
    uint64_t addObserver(std::function<void(Event)> observer);
    void removeObserver(uint64_t key);

  private:
    struct Entry {
        const void* target;
        Action action;
    };
    struct Group {
        std::vector<Entry> entries;
        std::string name;
        // The key every entry shares; empty when any has none or they differ.
        std::string coalescingKey;
        bool keyed = false;
    };

    void push(Group group);
    void run(std::vector<Group>& from, Event will, Event did, bool& flag);
    void notify(Event event);

    std::vector<Group> open_;
    std::vector<Group> undoStack_;
    std::vector<Group> redoStack_;
    bool undoing_ = false;
    bool redoing_ = false;
    bool coalescing_ = false;
    std::map<uint64_t, std::function<void(Event)>> observers_;
    uint64_t nextObserver_ = 1;
};

}  // namespace korvane
