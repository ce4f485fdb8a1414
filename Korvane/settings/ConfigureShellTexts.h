#pragma once

#include <optional>
#include <string>

#include "Korvane/settings/Shell.h"

namespace korvane {

// Everything the shell-setup page shows for the selected shell, top to bottom. Instructions
// are localized texts with inline Markdown (bold, code spans); the copy blocks are verbatim and
// end with a line break.
struct ConfigureShellTexts {
    std::string introduction;
    std::string shellPickerLabel;
    std::string openInstruction;  // names configFile and createConfigFileCommand
    std::string openCommand;      // copy block
    std::string pasteInstruction;
    std::string recordingSnippet;  // copy block, or the tool-directory problem
    std::string snippetExplanation;
    std::string importInstruction;
    std::string importCommand;  // copy block, or the tool-directory problem
    std::string reopenInstruction;
    std::string searchKeyBindingInstruction;
    std::string searchKeyBindingSnippet;  // copy block
    // Set when the tool's folder cannot be put on a search path; the two snippets that name
    // the folder then hold this text instead.
    std::optional<std::string> toolDirectoryProblem;
};

// The page's texts for `selectedShell` with the tool in `toolDirectory`. The page builds them
// anew on every draw (with helperToolDirectory()), so they follow the application when it
// moves. Never fails.
ConfigureShellTexts configureShellTexts(Shell selectedShell, const std::string& toolDirectory);

}  // namespace korvane
