#pragma once

#include <stdexcept>
#include <string>

namespace korvane {

// No program could be started to open a URL; what() names the program and the system's reason.
class OpenerNotStartedError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Asks the desktop to open `url` with the application registered for its scheme: starts
// `xdg-open` (found on PATH) with the URL as its one argument, no shell involved, standard
// streams on /dev/null, in a session of its own, and returns without waiting for it. Throws
// OpenerNotStartedError when xdg-open cannot be started (not installed, not executable); what
// xdg-open itself does later is not known here. The child is not waited for: a short-lived
// caller leaves it to be reaped when it exits, a long-running one ignores SIGCHLD.
void openURL(const std::string& url);

}  // namespace korvane
