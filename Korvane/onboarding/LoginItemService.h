#pragma once

#include <functional>

#include "KorvaneKit/platform/LoginItem.h"

namespace korvane {

// The background agent's login item as the onboarding switches and reads it. Both functions
// run on the data service's worker thread (they touch files and start or stop the agent).
struct LoginItemService {
    // true: makes the agent a login item unless it is one or awaits approval; false: removes
    // its entry. Throws on failure.
    std::function<void(bool enabled)> setEnabled;
    // The login item's state now.
    std::function<LoginItem::Status()> status;
    // Turns an entry that the desktop turned off back on and starts the agent. Throws on
    // failure.
    std::function<void()> allow;

    // The service over `item`.
    static LoginItemService of(LoginItem item);
};

}  // namespace korvane
