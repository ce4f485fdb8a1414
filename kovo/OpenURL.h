#pragma once

#include <string>

namespace kovo {

// Asks the desktop to open `url` with the application registered for its scheme: starts
// `xdg-open` (found on PATH) with the URL as its one argument, no shell involved, standard
// streams on /dev/null, in a session of its own, and returns without waiting for it. Never
// fails: when xdg-open cannot be started, that is logged and nothing else happens. The child
// is left to be reaped when this short-lived process exits.
void openURL(const std::string& url);

}  // namespace kovo
