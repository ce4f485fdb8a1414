#pragma once

#include <string>

namespace korvane::widget {

// The widget program's identifier: its desktop file's name, its log subsystem and its
// single-instance name.
inline constexpr const char* identifier = "org.korvane.KorvaneWidget";
// The log category of the widget's messages.
inline constexpr const char* logCategory = "Widget";
// The kind of widget this program shows.
inline constexpr const char* kind = "ShellActivity";
// The URL a click opens: the application with an empty search.
inline constexpr const char* openURL = "kovo://?search=";

// The notification the application posts when its window stops being active, so that the
// widget shows what was just recorded: the group followed by ".widget.reload".
const std::string& reloadNotificationName();

}  // namespace korvane::widget
