#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane {

class ModelObject;

// The kinds of objects a notebook store holds, with their stored table names.
enum class EntityKind { folder, notebook, notebookRow, placeholder };

const char* entityName(EntityKind kind);

// What an object reports its writes to: the store it was inserted into. Every write made
// while the object (or, for a relationship, either side) lives in a store is a pending
// change of that store and, while it has an undo manager, an undoable one.
class ChangeRecorder {
  public:
    virtual ~ChangeRecorder() = default;
    // Opens and closes one change; only the outermost close reaches the observers.
    virtual void beginChange() = 0;
    virtual void endChange() = 0;
    // `object`'s `attribute` was written; `undo` writes the old value back.
    virtual void recordUpdate(ModelObject& object, std::string_view attribute,
                              std::function<void()> undo) = 0;
    // `object` changed through the other side of a relationship.
    virtual void noteUpdated(ModelObject& object) = 0;
};

// One change of a recorder for the lifetime of the object.
class ChangeScope {
  public:
    explicit ChangeScope(ChangeRecorder& recorder) : recorder_(recorder) {
        recorder_.beginChange();
    }
    ~ChangeScope() { recorder_.endChange(); }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

  private:
    ChangeRecorder& recorder_;
};

// The id of an object read from a store file; only the store makes one.
class StoredId {
  private:
    friend class NotebookStore;
    friend class ModelObject;
    explicit StoredId(std::string id) : id_(std::move(id)) {}
    std::string id_;
};

// The common part of the four entities: a random UUID given at construction, the store the
// object lives in, and whether it was deleted from it. Objects are owned through
// std::shared_ptr (std::make_shared), so that one deleted from its store stays valid for
// every holder and undo can bring back the same object. Not thread-safe: every object is
// used on the thread of its store.
class ModelObject : public std::enable_shared_from_this<ModelObject> {
  public:
    virtual ~ModelObject() = default;
    ModelObject(const ModelObject&) = delete;
    ModelObject& operator=(const ModelObject&) = delete;

    // The persistent identifier: stable across saves and undo.
    const std::string& id() const { return id_; }
    EntityKind kind() const { return kind_; }
    // Whether the object lives in a store now (inserted and not deleted).
    bool isInserted() const { return recorder_ != nullptr && !deleted_; }
    // Whether the object was deleted from its store; it keeps its values but no links.
    bool isDeleted() const { return deleted_; }

  protected:
    explicit ModelObject(EntityKind kind);
    ModelObject(EntityKind kind, StoredId id) : id_(std::move(id.id_)), kind_(kind) {}

    // Writes an attribute and records the write with the object's store, if any. Writing
    // the value the attribute already holds changes nothing.
    template <typename Object, typename T>
    static void assign(Object& object, T Object::*member, T value, std::string_view attribute) {
        if (object.*member == value) {
            return;
        }
        ChangeRecorder* recorder = object.recorder_;
        if (recorder == nullptr) {
            object.*member = std::move(value);
            return;
        }
        const ChangeScope scope(*recorder);
        T old = std::exchange(object.*member, std::move(value));
        auto self = std::static_pointer_cast<Object>(object.shared_from_this());
        recorder->recordUpdate(object, attribute, [self, member, old = std::move(old), attribute] {
            assign(*self, member, old, attribute);
        });
    }

    // Sets a to-one relationship and keeps its to-many inverse in step: the child leaves the
    // old parent's list and joins the new parent's at `index` (the end when absent). Undo
    // puts it back at its old place.
    template <typename Child, typename Parent>
    static void relink(Child& child, std::weak_ptr<Parent> Child::*toOne,
                       std::vector<std::shared_ptr<Child>> Parent::*toMany,
                       const std::shared_ptr<Parent>& parent, std::optional<size_t> index,
                       std::string_view attribute) {
        const std::shared_ptr<Parent> old = (child.*toOne).lock();
        if (old == parent) {
            return;
        }
        auto self = std::static_pointer_cast<Child>(child.shared_from_this());
        ChangeRecorder* recorder = child.recorder_;
        if (recorder == nullptr && parent) {
            recorder = parent->recorder_;
        }
        if (recorder == nullptr && old) {
            recorder = old->recorder_;
        }
        std::optional<ChangeScope> scope;
        if (recorder != nullptr) {
            scope.emplace(*recorder);
        }
        std::optional<size_t> oldIndex;
        if (old) {
            auto& list = (*old).*toMany;
            if (const auto at = std::find(list.begin(), list.end(), self); at != list.end()) {
                oldIndex = static_cast<size_t>(at - list.begin());
                list.erase(at);
            }
        }
        child.*toOne = parent;
        if (parent) {
            auto& list = (*parent).*toMany;
            const size_t at = std::min(index.value_or(list.size()), list.size());
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), self);
        }
        if (recorder == nullptr) {
            return;
        }
        recorder->recordUpdate(child, attribute, [self, toOne, toMany, old, oldIndex, attribute] {
            relink(*self, toOne, toMany, old, oldIndex, attribute);
        });
        if (old) {
            recorder->noteUpdated(*old);
        }
        if (parent) {
            recorder->noteUpdated(*parent);
        }
    }

  private:
    friend class NotebookStore;

    std::string id_;
    EntityKind kind_;
    ChangeRecorder* recorder_ = nullptr;
    bool deleted_ = false;
    // Insertion order in the store; orders the members of every to-many relationship on load.
    int64_t seq_ = 0;
    // The store's change counter at the last write, so that a save clears only what it wrote.
    uint64_t lastChange_ = 0;
};

}  // namespace korvane
