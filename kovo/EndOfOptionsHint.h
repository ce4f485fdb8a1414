#pragma once

#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace kovo {

// A hint for a command line that `command` (a subcommand that takes free words, such as the
// words to search) rejected because one of those words begins with "-" and was read as an
// option: the same line with "--", which ends the options, before the first word that is
// neither an option of `command` nor an option's value (`kovo search rm -rf` gives
// "kovo search -- rm -rf"). `words` are the words after the subcommand's name, `commandLine` the
// program and subcommand as typed. Nothing when the line holds "--" already, `command` takes
// no free words, or no word from the first free one on begins with "-".
std::optional<std::string> endOfOptionsHint(const CLI::App& command, const std::string& commandLine,
                                            const std::vector<std::string>& words);

}  // namespace kovo
