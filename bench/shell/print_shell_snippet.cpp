// Prints the recording snippet of one shell, for the prompt-overhead benchmark
// (bench/shell_prompt_overhead.sh), which pastes it into a shell's start-up file.
//   print_shell_snippet zsh|bash|fish <tool folder>

#include <cstdio>
#include <exception>
#include <string_view>

#include "Korvane/settings/ShellSnippets.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: print_shell_snippet zsh|bash|fish <tool folder>\n", stderr);
        return 64;
    }
    const std::string_view name = argv[1];
    const korvane::Shell shell = name == "bash"   ? korvane::Shell::bash
                                 : name == "fish" ? korvane::Shell::fish
                                                  : korvane::Shell::zsh;
    try {
        std::printf("%s\n", korvane::recordingSnippet(shell, argv[2]).c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
