#pragma once

#include <filesystem>

#include "KorvaneKit/platform/LoginItem.h"

namespace korvane {

// The switch of the background agent as a login item, which the main window's start-up, the
// preferences and the onboarding apply after reading or saving the sync configuration.
namespace KorvaneBackground {

// The agent program, korvane-background beside the running application.
std::filesystem::path agentPath();

// The agent's login item: agentPath(), the desktop's autostart folder and the agent's
// instance file in the container.
LoginItem loginItem();

// true: makes the agent a login item (and starts it) unless it is one or the desktop turned
// its entry off; false: removes the entry and stops the running agent. Calling it with the
// state the login item already has changes nothing. Throws FileSystemError when the agent is
// missing or the entry cannot be written or removed.
void setEnabled(bool enabled);

}  // namespace KorvaneBackground

}  // namespace korvane
