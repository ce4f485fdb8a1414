/*
 * Implements the notify API with files: a post opens the name's file in the notification folder,
 * and a Registration watches that folder through a FolderWatch. The watch's filter passes only
 * entries equal to the name, and the watch calls the handler. post creates the folder only after a
 * first touch fails because it is missing; a Registration creates it before the watch starts.
 */
#include "KorvaneKit/platform/Notify.h"

#include <limits.h>

#include <cerrno>

#include "KorvaneKit/platform/Paths.h"

namespace korvane::notify {

std::filesystem::path notificationDirectory() {
    return paths::containerDirectory() / "notify";
}

// Excluding "/", "." and ".." keeps folder / name a direct child of the folder, and NAME_MAX
// bounds a single path component.
bool isValidName(std::string_view name) {
    return !name.empty() && name.size() <= NAME_MAX && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

void post(std::string_view name) noexcept {
    try {
        if (!isValidName(name)) {
            return;
        }
        const auto folder = notificationDirectory();
        const auto file = folder / name;
        // errno is read only after the first touch failed: any error but ENOENT ends the post,
        // while a missing folder is created and the touch tried once more.
        if (touchForWatchers(file) || errno != ENOENT) {
            return;
        }
        paths::createPrivateDirectories(folder);
        touchForWatchers(file);
    } catch (...) {
        // A post is best effort: the receivers also poll or time out.
    }
}

Registration::Registration(std::string name, std::function<void()> handler)
    : name_(std::move(name)) {
    if (!isValidName(name_)) {
        throw NotifyError("“" + name_ + "” cannot name a notification.");
    }
    std::filesystem::path folder;
    try {
        folder = notificationDirectory();
        paths::createPrivateDirectories(folder);
    } catch (const FileSystemError& error) {
        throw NotifyError(error.what());
    }
    try {
        // Only this name's file counts; an empty name (events were lost) may be a post too.
        watch_ = std::make_unique<FolderWatch>(
            std::vector<FolderWatch::Folder>{
                {folder, [name = name_](std::string_view entry) { return entry == name; }}},
            [handler = std::move(handler)](const std::string&) { handler(); });
    } catch (const FolderWatchError& error) {
        throw NotifyError(std::string("Cannot watch for notifications: ") + error.what() + ".");
    }
}

Registration::~Registration() {
    cancel();
}

// The moved-from object keeps a null watch_, so its destructor's cancel() does nothing.
Registration::Registration(Registration&& other) noexcept
    : name_(std::move(other.name_)), watch_(std::move(other.watch_)) {}

Registration& Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        // This registration's own watch is stopped before it takes the other's.
        cancel();
        name_ = std::move(other.name_);
        watch_ = std::move(other.watch_);
    }
    return *this;
}

void Registration::cancel() noexcept {
    // Destroyed here, from inside the handler too: the watch then lets its thread end alone.
    const auto watch = std::move(watch_);
    if (watch) {
        watch->cancel();
    }
}

}  // namespace korvane::notify
