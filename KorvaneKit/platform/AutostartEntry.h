#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::autostart {

// The file name of the background agent's entry in the desktop's autostart folder.
inline constexpr std::string_view agentEntryFileName = "org.korvane.KorvaneBackground.desktop";

// The file name of the desktop widget's entry.
inline constexpr std::string_view widgetEntryFileName = "org.korvane.KorvaneWidget.desktop";

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart; creates nothing.
std::filesystem::path autostartDirectory();

// The Exec value that starts `program` without arguments: the path quoted and escaped as the
// desktop-entry format asks, so that blanks, "$", quotes, backslashes and "%" reach the
// program unchanged. Throws std::invalid_argument for a path that is not absolute or holds
// a control character (a newline would end the entry's line).
std::string execValue(const std::filesystem::path& program);

// The whole autostart entry that starts `program` without arguments at login, with its
// name and comment (see execValue()).
std::string entry(std::string_view name, std::string_view comment,
                  const std::filesystem::path& program);
// The whole autostart entry of the background agent at `agent`.
std::string agentEntry(const std::filesystem::path& agent);

// The entry's keys that decide whether and what it starts.
struct EntryState {
    // The program of the Exec key, unescaped; nothing when the key is missing or not a single
    // quoted or plain word.
    std::optional<std::filesystem::path> program;
    // Hidden=true or X-GNOME-Autostart-enabled=false: the desktop's startup settings turned
    // the entry off.
    bool disabled = false;
};
// Reads the keys of the "[Desktop Entry]" group of an entry's text.
EntryState readEntry(std::string_view text);

}  // namespace korvane::autostart
