#include "kovo/EndOfOptionsHint.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace kovo {
namespace {

// The option that `word` names and whether the word holds its value too ("--limit=5", "-l5").
struct NamedOption {
    const CLI::Option* option = nullptr;
    bool valueIncluded = false;
};

NamedOption namedOption(const CLI::App& command, const std::string& word) {
    if (word.starts_with("--")) {
        const size_t equals = word.find('=');
        return {command.get_option_no_throw(word.substr(0, equals)), equals != std::string::npos};
    }
    if (word.size() < 2) {
        return {};
    }
    return {command.get_option_no_throw(word.substr(0, 2)), word.size() > 2};
}

// `word` as one word of a POSIX shell, quoted when it holds anything the shell would read.
std::string shellWord(const std::string& word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
               std::string_view("-_./=:,+%@").find(c) != std::string_view::npos;
    });
    if (plain) {
        return word;
    }
    std::string quoted = "'";
    for (const char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

}  // namespace

std::optional<std::string> endOfOptionsHint(const CLI::App& command, const std::string& commandLine,
                                            const std::vector<std::string>& words) {
    const auto positionals =
        command.get_options([](const CLI::Option* option) { return option->get_positional(); });
    if (positionals.empty() || std::find(words.begin(), words.end(), "--") != words.end()) {
        return std::nullopt;
    }
    std::string line = commandLine;
    size_t at = 0;
    // The options before the free words stay where they are, each with its value.
    while (at < words.size() && words[at].starts_with('-')) {
        const NamedOption named = namedOption(command, words[at]);
        if (named.option == nullptr) {
            break;
        }
        line += " " + shellWord(words[at]);
        ++at;
        if (!named.valueIncluded && named.option->get_expected_min() > 0 && at < words.size()) {
            line += " " + shellWord(words[at]);
            ++at;
        }
    }
    // Only a word that begins with "-" among the free words can have been read as an option.
    if (std::none_of(words.begin() + static_cast<std::ptrdiff_t>(at), words.end(),
                     [](const std::string& word) { return word.size() > 1 && word[0] == '-'; })) {
        return std::nullopt;
    }
    line += " --";
    for (; at < words.size(); ++at) {
        line += " " + shellWord(words[at]);
    }
    return line;
}

}  // namespace kovo
