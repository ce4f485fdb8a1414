#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

namespace korvane {

// No program could be started to open a URL; what() names the program and the system's reason.
class OpenerNotStartedError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// xdg-open ran and ended with a failure (no application for the address, none that could
// open it); what() says so with its exit status.
class OpenerFailedError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Asks the desktop to open `url` with the application registered for its scheme: starts
// `xdg-open` (found on PATH) with the URL as its one argument, no shell involved, standard
// streams on /dev/null, in a session of its own, and returns without waiting for it. Throws
// OpenerNotStartedError when xdg-open cannot be started (not installed, not executable); what
// xdg-open itself does later is not known here: the child is reaped when it ends, as
// openURLReaped() does, and its failure goes unreported.
void openURL(const std::string& url);

// openURL() for a short-lived program that must say when the address opened nothing: waits
// up to `patience` for xdg-open and throws OpenerFailedError when it ended with a status
// other than 0. One still running then (an application it started in the foreground) is
// left to finish on its own.
void openURLWaiting(const std::string& url, std::chrono::milliseconds patience);

// openURL() for a long-running program: a thread of its own waits for xdg-open (so that no
// zombie stays behind) and calls `failed` on that thread with the reason when it ended with a
// status other than 0. Throws OpenerNotStartedError as openURL() does.
void openURLReaped(const std::string& url, std::function<void(const std::string& reason)> failed);

}  // namespace korvane
