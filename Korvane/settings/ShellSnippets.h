#pragma once

#include <stdexcept>
#include <string>

#include "Korvane/settings/Shell.h"

namespace korvane {

// The tool's folder cannot be put on a shell's search path (it holds a line break or a colon).
// `what()` is the text that the shell-setup page shows instead of the snippets.
class ToolDirectoryError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The start-up file of `shell` that the user adds the snippets to: "~/.zshrc", "~/.bashrc" or
// "~/.config/fish/config.fish".
std::string configFile(Shell shell);

// The command that opens configFile(shell) in the user's editor: "xdg-open " and the file.
std::string openConfigFileCommand(Shell shell);

// The command that creates configFile(shell) when it is missing, with its folder when that
// can be missing too (fish's, on an account that never ran fish).
std::string createConfigFileCommand(Shell shell);

// The hook code that records every command of an interactive `shell` by running
// `<toolDirectory>/kovo record …` in the background after each command. The tool directory
// appears as one quoted word, whatever it holds. No line break at the end.
// Throws ToolDirectoryError when `toolDirectory` holds a line break or a colon.
std::string recordingSnippet(Shell shell, const std::string& toolDirectory);

// The one-line command that pipes the shell's existing history into `kovo import`.
// Throws ToolDirectoryError as recordingSnippet does.
std::string importCommand(Shell shell, const std::string& toolDirectory);

// The optional Ctrl-G binding that opens Korvane's search for the current command line,
// limited to the current directory. Finds `kovo` through the search path that the recording
// snippet extends, so it names no folder.
std::string searchKeyBindingSnippet(Shell shell);

// Throws ToolDirectoryError when `toolDirectory` cannot be put on a search path; returns
// normally otherwise.
void checkToolDirectory(const std::string& toolDirectory);

}  // namespace korvane
