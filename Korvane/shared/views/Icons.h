#pragma once

#include <QIcon>

namespace korvane::icons {

// The desktop theme's icons, each with a fallback drawn here for desktops (and the offscreen
// platform) whose theme lacks it.
QIcon copy();
QIcon checkmark();

}  // namespace korvane::icons
