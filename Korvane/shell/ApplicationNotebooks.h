#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <thread>

#include "KorvaneKit/notebooks/NotebookStore.h"

namespace korvane {

// The application's notebook store: created once at start on the GUI thread, its writer
// thread's results posted back to that thread's event loop, and saved whenever the
// application stops being the active one (the user switched away, so a crash or logout later
// loses nothing) and before it quits. The autosave after a pause is the store's own. The
// store's "notebook.deleted" reaches every window through ApplicationNotifications. When the
// agent wrote changes fetched from another machine into the file, the store reloads them, so
// that every window shows them.
class ApplicationNotebooks final : public QObject {
    Q_OBJECT

  public:
    // The store at `path` (NotebookStore::defaultPath() in the application), loading at once.
    explicit ApplicationNotebooks(std::filesystem::path path,
                                  std::chrono::milliseconds autosaveDelay = std::chrono::seconds(2),
                                  QObject* parent = nullptr);
    ~ApplicationNotebooks() override;

    NotebookStore& store() { return *store_; }

    // Whether the store finished loading (available or unavailable).
    bool isLoaded() const { return store_->state() != NotebookStore::State::loading; }

    // Writes the changes still waiting for their autosave, then calls `done` on this thread
    // (at once when nothing waits), so that Quit learns whether any would be lost with the
    // process. Changes made while the save runs go out before `done` too. Nothing is called
    // once this object is gone.
    void saveBeforeQuit(std::function<void()> done);
    // Whether quitting now loses changes: a save failed, or the store cannot save at all.
    // Asked at every Quit, so that each one warns while this holds.
    bool quitLosesChanges() const { return store_->hasUnsavedChanges(); }

  signals:
    // The store finished loading: its contents can be read now.
    void loaded();

  public slots:
    // The application went to the background.
    void applicationDeactivated();

  private:
    std::unique_ptr<NotebookStore> store_;
    StoreObservation forwarding_;
    // Waits for the agent's ProcessNotification::notebooksFetched(); stopped first.
    std::jthread fetchedListener_;
};

}  // namespace korvane
