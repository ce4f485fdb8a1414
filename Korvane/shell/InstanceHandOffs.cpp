#include "Korvane/shell/InstanceHandOffs.h"

#include <QMetaObject>
#include <utility>

namespace korvane {

InstanceHandOffs::InstanceHandOffs(QObject& receiver, std::chrono::milliseconds patience)
    : receiver_(receiver), patience_(patience) {}

std::optional<std::string> InstanceHandOffs::decide() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, patience_, [this] { return state_ != State::starting; });
    switch (state_) {
        case State::accepting:
            return std::nullopt;
        case State::refused:
            return refusal_;
        case State::awaitingUser:
            //: Printed by a later start of Korvane while the running one shows a warning
            return tr("Korvane is waiting for an answer to its warning. Answer it, then try "
                      "again.")
                .toStdString();
        case State::starting:
            break;
    }
    //: Printed by a later start of Korvane while the running one still opens its database
    return tr("Korvane is still opening its database. Try again in a moment.").toStdString();
}

void InstanceHandOffs::arrived(std::string url) {
    QMetaObject::invokeMethod(
        &receiver_,
        [this, url = QString::fromStdString(url)] {
            // None once the windows went: the instance quits, and the URL with it.
            if (open_) {
                open_(url);
            }
        },
        Qt::QueuedConnection);
}

void InstanceHandOffs::setState(State state) {
    {
        const std::scoped_lock lock(mutex_);
        if (state_ == State::refused) {
            return;
        }
        state_ = state;
    }
    changed_.notify_all();
}

void InstanceHandOffs::awaitUser() {
    setState(State::awaitingUser);
}

void InstanceHandOffs::userAnswered() {
    setState(State::starting);
}

void InstanceHandOffs::deliverTo(std::function<void(const QString&)> open, const QString& first) {
    open_ = std::move(open);
    open_(first);
    setState(State::accepting);
}

void InstanceHandOffs::refuse(const QString& reason) {
    {
        const std::scoped_lock lock(mutex_);
        if (state_ == State::refused) {
            return;
        }
        state_ = State::refused;
        refusal_ = reason.toStdString();
    }
    changed_.notify_all();
}

void InstanceHandOffs::windowsGone() {
    //: Printed by a later start of Korvane while the running one ends
    refuse(tr("Korvane is quitting."));
    open_ = nullptr;
}

}  // namespace korvane
