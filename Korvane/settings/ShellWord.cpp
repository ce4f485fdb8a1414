/*
 * Wraps text in single quotes, rewriting only the characters that would end or escape those quotes
 * in the given shell.
 */
#include "Korvane/settings/ShellWord.h"

namespace korvane {

std::string quotedShellWord(Shell shell, std::string_view text) {
    std::string word = "'";
    for (const char c : text) {
        if (c == '\'') {
            // For example, it's becomes 'it'\''s' in zsh and bash, and 'it\'s' in fish.
            word += shell == Shell::fish ? "\\'" : "'\\''";
        } else if (c == '\\' && shell == Shell::fish) {
            word += "\\\\";
        } else {
            word += c;
        }
    }
    word += '\'';
    return word;
}

}  // namespace korvane
