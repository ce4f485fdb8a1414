#include "Korvane/shell/ApplicationNotebooks.h"

#include <QMetaObject>

#include "Korvane/shell/ApplicationNotifications.h"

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
}

ApplicationNotebooks::~ApplicationNotebooks() {
    forwarding_.reset();
}

void ApplicationNotebooks::applicationDeactivated() {
    if (store_->state() == NotebookStore::State::available && store_->hasChanges()) {
        store_->save();
    }
}

}  // namespace korvane
