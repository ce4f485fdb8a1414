/*
 * Assembles every text of the shell-setup page for one shell. Instructions come from localized,
 * each with a note on where it sits, and the open instruction has its placeholders filled with the
 * shell's start-up file and the command that creates it. Copy blocks are passed through
 * endingWithLineBreak. The recording snippet and import command embed the tool's folder; if that
 * folder is rejected with ToolDirectoryError, its message stands in for both and is kept in
 * toolDirectoryProblem, so the function always returns a filled struct.
 */
#include "Korvane/settings/ConfigureShellTexts.h"

#include <string_view>
#include <vector>

#include "Korvane/settings/ShellSnippets.h"
#include "KorvaneKit/support/Localized.h"

namespace korvane {
namespace {

// `text` with its %1, %2, ... replaced by `values` in order.
std::string replacingPlaceholders(std::string text, const std::vector<std::string>& values) {
    // Runs from the highest index down so that a short placeholder cannot eat the start of a
    // longer one: with twelve values, %12 and %11 are replaced before %1, which would otherwise
    // turn "%12" into the first value followed by "2".
    for (size_t index = values.size(); index > 0; --index) {
        // Appended rather than "%" + a temporary string, on which g++ 12 warns (-Wrestrict).
        std::string placeholder = "%";
        placeholder += std::to_string(index);
        const std::string& value = values[index - 1];
        // The next search starts after the inserted value, so a value that contains its own
        // placeholder is not expanded again and the loop ends.
        for (auto at = text.find(placeholder); at != std::string::npos;
             at = text.find(placeholder, at + value.size())) {
            text.replace(at, placeholder.size(), value);
        }
    }
    return text;
}

// A copy block as it goes to the clipboard: ended by a line break, so that blocks appended
// one after the other to a start-up file (`>>`) stay lines of their own.
std::string endingWithLineBreak(std::string text) {
    // "xdg-open ~/.bashrc" becomes "xdg-open ~/.bashrc\n"; a text already ending with a line break
    // is returned as it is, so no blank line is added.
    if (!text.ends_with('\n')) {
        text += '\n';
    }
    return text;
}

}  // namespace

ConfigureShellTexts configureShellTexts(Shell selectedShell, const std::string& toolDirectory) {
    ConfigureShellTexts texts;
    texts.introduction = localized(
        "To make Korvane collect history, we need to configure the shell. Select the shell that "
        "you use (the default shell on Debian is **`bash`**). You can run the command **`echo "
        "$SHELL`** in a terminal to verify what type of shell you are using.",
        "Shell setup: first paragraph");
    texts.shellPickerLabel = localized("Shell:", "Shell setup: label of the shell picker");
    // For bash this gives ~/.bashrc and "touch ~/.bashrc"; for fish the second value is "mkdir -p
    // ~/.config/fish && touch ~/.config/fish/config.fish".
    texts.openInstruction = replacingPlaceholders(
        localized("Open a terminal. Open the file **`%1`** in your favorite editor. If this file "
                  "does not exist, just create it with the command **`%2`**.",
                  "Shell setup: %1 is the shell's start-up file, such as ~/.bashrc; %2 the "
                  "command that creates it"),
        {configFile(selectedShell), createConfigFileCommand(selectedShell)});
    texts.openCommand = endingWithLineBreak(openConfigFileCommand(selectedShell));
    texts.pasteInstruction = localized(
        "Paste the following code snippet at the end of the file. If you added Korvane to this "
        "file before, replace those lines with these.",
        "Shell setup: above the recording snippet");
    texts.snippetExplanation = localized(
        "This snippet adds access to the command-line tool and integrates with the prompt to "
        "record every command in the Korvane database. An important detail about the mention of "
        "sudo: this tool never runs in sudo mode; we actually use sudo to lower kovo to your "
        "regular user if you are in a sudo session.",
        "Shell setup: below the recording snippet");
    texts.importInstruction =
        localized("With the next command, you can import your existing history into Korvane.",
                  "Shell setup: above the import command");
    texts.reopenInstruction = localized(
        "After that, reopen the terminal or open a new session. You should see that Korvane now "
        "saves the history.",
        "Shell setup: below the import command");
    texts.searchKeyBindingInstruction = localized(
        "**Optional — open Korvane from your shell.** Add the snippet below to bind a key that "
        "opens Korvane searching the directory you're currently in. It is bound to **`Ctrl-G`** "
        "by default so it doesn't replace your shell's built-in `Ctrl-R` reverse search — change "
        "`^G` / `\\C-g` / `\\cg` to another key (for example `^R`) if you prefer.",
        "Shell setup: above the optional key binding");
    // Kept out of the try: this snippet takes no tool folder, so it is filled in even when the
    // folder is rejected.
    texts.searchKeyBindingSnippet = endingWithLineBreak(searchKeyBindingSnippet(selectedShell));
    try {
        // Both calls check the folder first and throw on the same condition, so if the first one
        // throws the second never runs; the catch therefore sets both.
        texts.recordingSnippet =
            endingWithLineBreak(recordingSnippet(selectedShell, toolDirectory));
        texts.importCommand = endingWithLineBreak(importCommand(selectedShell, toolDirectory));
    } catch (const ToolDirectoryError& error) {
        texts.toolDirectoryProblem = error.what();
        texts.recordingSnippet = error.what();
        texts.importCommand = error.what();
    }
    return texts;
}

}  // namespace korvane
