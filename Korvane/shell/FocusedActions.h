#pragma once

#include <QObject>
#include <array>
#include <cstddef>
#include <functional>

namespace korvane {

// The actions one window's views offer to the menu bar. A view publishes an action under its
// key while it can perform it and withdraws it when it no longer can; the window's menu items
// are enabled exactly while their key is published, and choosing one calls what is published
// at that moment.
class FocusedActions : public QObject {
    Q_OBJECT

  public:
    enum class Key : int {
        search,
        newNotebook,
        newFolder,
        deleteNotebook,
        editNotebook,
        addNoteRow,
        addCommandRow,
        deleteRow,
        moveRowUp,
        moveRowDown,
        moveRowToTop,
        moveRowToBottom,
        deleteHistory,
    };
    static constexpr std::size_t keyCount = 13;

    using Action = std::function<void()>;

    explicit FocusedActions(QObject* parent = nullptr);

    // Replaces what is published under `key`; an empty action withdraws it.
    void publish(Key key, Action action);
    void withdraw(Key key);
    bool isPublished(Key key) const;
    // Calls the action published under `key` once; false (and nothing happens) when there is
    // none.
    bool trigger(Key key) const;

  signals:
    void changed(korvane::FocusedActions::Key key);

  private:
    std::array<Action, keyCount> actions_;
};

}  // namespace korvane
