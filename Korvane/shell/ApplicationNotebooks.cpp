#include "Korvane/shell/ApplicationNotebooks.h"

#include <QMetaObject>

#include "Korvane/shell/ApplicationNotifications.h"
#include "KorvaneKit/platform/ProcessNotification.h"

namespace korvane {

ApplicationNotebooks::ApplicationNotebooks(std::filesystem::path path,
                                           std::chrono::milliseconds autosaveDelay, QObject* parent)
    : QObject(parent) {
    // The writer's completions must run on this object's thread; once this object is gone
    // the store is too, so a late completion has nothing left to reach.
    QPointer<ApplicationNotebooks> self(this);
    auto post = [self](std::function<void()> work) {
        if (self) {
            QMetaObject::invokeMethod(self.data(), std::move(work), Qt::QueuedConnection);
        }
    };
    store_ = std::make_unique<NotebookStore>(NotebookStore::Options{
        .path = std::move(path), .post = std::move(post), .autosaveDelay = autosaveDelay});
    forwarding_ = store_->observeNotifications([](const StoreNotification& notification) {
        if (notification.name == notebookDeletedNotification) {
            emit ApplicationNotifications::instance().notebookDeleted(
                QString::fromStdString(notification.objectId));
        }
    });
    store_->load([this] { emit loaded(); });
    // Registered before the thread starts, so that no post made after construction is missed.
    auto stream = std::make_shared<ProcessNotification::Stream>(
        ProcessNotification::notifications(ProcessNotification::notebooksFetched()));
    // The object outlives the thread (the destructor joins it); a reload queued to a gone
    // object is dropped by Qt with it.
    fetchedListener_ = std::jthread([this, stream](const std::stop_token& stop) {
        while (stream->next(stop)) {
            QMetaObject::invokeMethod(
                this, [this] { store_->reload(); }, Qt::QueuedConnection);
        }
    });
}

ApplicationNotebooks::~ApplicationNotebooks() {
    if (fetchedListener_.joinable()) {
        fetchedListener_.request_stop();
        fetchedListener_.join();
    }
    forwarding_.reset();
}

void ApplicationNotebooks::saveBeforeQuit(std::function<void()> done) {
    // An unavailable store writes nothing (its changes stay unsaved); a loading one has none.
    if (!store_->isAvailable() || !store_->hasChanges()) {
        done();
        return;
    }
    // The completion reaches this object's thread only while the store exists.
    store_->save([this, done = std::move(done)](const std::optional<NotebookStoreError>& error) {
        if (!error && store_->isAvailable() && store_->hasChanges()) {
            saveBeforeQuit(done);
            return;
        }
        done();
    });
}

void ApplicationNotebooks::applicationDeactivated() {
    if (store_->state() == NotebookStore::State::available && store_->hasChanges()) {
        store_->save();
    }
}

}  // namespace korvane
