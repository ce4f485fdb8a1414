#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "KorvaneKit/platform/FolderWatch.h"

namespace korvane {

// A notification name was refused, or the watch for it could not be set up.
class NotifyError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Named notifications between the processes of one user: a bare name without payload,
// posted by any process and delivered to every process that registered for that name.
//
// Each name is a file in the container's "notify" folder (mode 0700). Posting opens the
// name's file for writing (which sets its times) and closes it; observers watch the folder on a
// background thread (FolderWatch: inotify, or a look at the folder every while when the
// system refuses inotify). Delivery is best effort and may coalesce: a burst of posts can
// reach an observer as fewer callbacks, and an observer may be called without a post, but a
// post made after a registration returned is never lost while that registration lives.
namespace notify {

// The folder of the notification files: "notify" inside the container. Creates nothing.
std::filesystem::path notificationDirectory();

// Whether `name` can name a notification: 1 to 255 bytes, no "/" or NUL, not "." or "..",
// so that its file always lies directly in the notification folder.
bool isValidName(std::string_view name);

// Posts `name` once. Costs one open and one close of a file when the folder exists
// (the folder is created only when missing). Never throws, never waits for a receiver and reports
// nothing: an invalid name, a missing container or an unwritable folder make the post a no-op. May
// be called from any thread.
void post(std::string_view name) noexcept;

// A live registration for one name. While it lives, `handler` runs on the registration's
// own background thread after posts of the name, one call at a time; it must not throw
// (an exception is swallowed). Destroying or cancelling the registration stops delivery.
class Registration {
  public:
    // Registers `handler` for `name`, creating the notification folder when missing. Every
    // post made after the constructor returns is delivered (possibly coalesced with others).
    // Throws NotifyError for an invalid name or when the folder cannot be created or watched
    // (not when the system has no inotify watch left: the registration then looks instead).
    Registration(std::string name, std::function<void()> handler);
    ~Registration();

    Registration(Registration&&) noexcept;
    Registration& operator=(Registration&&) noexcept;
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    // Stops delivery: after cancel() returns (called from any other thread), the handler is
    // not running and never runs again. Called from inside the handler it takes effect when
    // the handler returns. Idempotent.
    void cancel() noexcept;

    const std::string& name() const { return name_; }

  private:
    std::string name_;
    std::unique_ptr<FolderWatch> watch_;
};

}  // namespace notify
}  // namespace korvane
