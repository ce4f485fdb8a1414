#include "kovo/Tool.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/storage/DatabaseError.h"
#include "kovo/DatabaseFailure.h"
#include "kovo/EndOfOptionsHint.h"
#include "kovo/Subcommand.h"
#include "kovo/TerminalOutput.h"
#include "kovo/commands/Commands.h"

namespace kovo {
namespace {

constexpr int exitUsage = 64;
constexpr int exitFailure = 1;

const CLI::App& chosenCommand(const CLI::App& root) {
    const auto chosen = root.get_subcommands();
    return chosen.empty() ? root : *chosen.front();
}

std::string usageOf(const CLI::App& root) {
    const CLI::App& command = chosenCommand(root);
    std::string name = root.get_name();
    if (&command != &root) {
        name += " " + command.get_name();
    }
    return CLI::Formatter().make_usage(&command, name);
}

// For a word to search that was taken for an option ("kovo search rm -rf"): how to end the
// options, with the line given back as it should have been typed.
std::optional<std::string> optionsEndAdvice(const CLI::App& root, std::string_view chosenName,
                                            int argc, char** argv, const CLI::ParseError& error) {
    // "kovo search rm -rf": -r is no option; "kovo search ls -la": -l takes "a" for a number;
    // "kovo search ls -l": -l finds no number after it.
    if ((dynamic_cast<const CLI::ExtrasError*>(&error) == nullptr &&
         dynamic_cast<const CLI::ConversionError*>(&error) == nullptr &&
         dynamic_cast<const CLI::ArgumentMismatch*>(&error) == nullptr) ||
        chosenName.empty()) {
        return std::nullopt;
    }
    const auto commands = root.get_subcommands(
        [&](const CLI::App* subcommand) { return subcommand->get_name() == chosenName; });
    if (commands.empty()) {
        return std::nullopt;
    }
    const CLI::App* command = commands.front();
    const auto named = std::find(argv + 1, argv + argc, chosenName.data());
    const std::vector<std::string> words(named + (named == argv + argc ? 0 : 1), argv + argc);
    const auto line =
        endOfOptionsHint(*command, root.get_name() + " " + command->get_name(), words);
    if (!line) {
        return std::nullopt;
    }
    return "Words that begin with \"-\" are read as options; \"--\" ends the options: " + *line +
           "\n";
}

// For a line that parsed, with a word to search taken for an option ("kovo search head -l3"):
// the same advice, as a note.
std::optional<std::string> wordsReadAsOptionsAdvice(const CLI::App& root, const CLI::App& command,
                                                    int argc, char** argv) {
    const auto named = std::find(argv + 1, argv + argc, command.get_name());
    if (named == argv + argc) {
        return std::nullopt;
    }
    const std::vector<std::string> words(named + 1, argv + argc);
    const auto firstFree = std::find_if(words.begin(), words.end(), [&](const std::string& word) {
        return !word.starts_with('-');
    });
    // After a free word, a short option with its value glued to it, as commands' own options
    // are typed ("head -n3", "ls -la"), looks like a word of the command searched for. An
    // option written apart from its value ("kovo search docker -l 20") or by its long name
    // ("--limit 20", "--no-timestamps") is how kovo's own options are given: it was meant.
    const bool optionAfterWords = std::any_of(firstFree, words.end(), [&](const std::string& word) {
        return word.size() > 2 && word[0] == '-' && word[1] != '-';
    });
    if (firstFree == words.end() || !optionAfterWords) {
        return std::nullopt;
    }
    const auto line = endOfOptionsHint(command, root.get_name() + " " + command.get_name(), words);
    if (!line) {
        return std::nullopt;
    }
    return "Words that begin with \"-\" are read as options; \"--\" ends the options: " + *line +
           "\n";
}

}  // namespace

int runTool(int argc, char** argv) {
    CLI::App root("A utility to save an extended history", "kovo");
    root.require_subcommand(0, 1);

    std::vector<std::unique_ptr<Subcommand>> subcommands = makeSubcommands();
    // Only the subcommand on the command line declares its options: the shell hooks start the
    // tool after every command, and declaring every subcommand's options cost more than
    // parsing. The root takes no positional arguments, so its first word that is not an option
    // names the subcommand (a word that names none is rejected by the parser either way), also
    // after a "--": the parser takes a subcommand's name there too.
    std::string_view chosenName;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!argument.starts_with('-')) {
            chosenName = argument;
            break;
        }
    }
    // Named first, as the shell hooks name it, the subcommand is the only one the tree needs:
    // no option of the root's comes before it to ask for the help that lists every subcommand,
    // and a later word naming another subcommand is a stray argument either way.
    const bool chosenFirst =
        argc > 1 && chosenName.data() == argv[1] &&
        std::any_of(subcommands.begin(), subcommands.end(),
                    [&](const auto& subcommand) { return subcommand->name() == chosenName; });
    // The command of each subcommand, or null for one left out of the tree.
    std::vector<CLI::App*> commands(subcommands.size(), nullptr);
    for (size_t i = 0; i < subcommands.size(); ++i) {
        Subcommand& subcommand = *subcommands[i];
        if (chosenFirst && subcommand.name() != chosenName) {
            continue;
        }
        CLI::App* command = root.add_subcommand(subcommand.name(), subcommand.abstract());
        if (*subcommand.discussion() != '\0') {
            command->footer(subcommand.discussion());
        }
        if (subcommand.name() == chosenName) {
            subcommand.declare(*command);
        }
        commands[i] = command;
    }

    try {
        root.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        writeStandardOutput(root.help());
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        writeStandardOutput(root.help("", CLI::AppFormatMode::All));
        return 0;
    } catch (const CLI::ParseError& error) {
        std::string message = "Error: " + std::string(error.what()) + "\n";
        if (const auto hint = optionsEndAdvice(root, chosenName, argc, argv, error)) {
            message += *hint;
        }
        writeStandardError(message + usageOf(root));
        return exitUsage;
    }

    for (size_t i = 0; i < subcommands.size(); ++i) {
        if (commands[i] != nullptr && commands[i]->parsed()) {
            // "kovo search head -l3" searches "head" with a limit of 3: the run goes on, with a
            // word on how to search for "-l3".
            if (const auto hint = wordsReadAsOptionsAdvice(root, *commands[i], argc, argv)) {
                writeStandardError(*hint);
            }
            const auto fail = [&](const std::string& description) {
                if (subcommands[i]->silentFailures()) {
                    korvane::Logger::application().error("{} failed: {}",
                                                         korvane::Public(subcommands[i]->name()),
                                                         korvane::Public(description));
                } else {
                    writeStandardError("Error: " + description + "\n");
                }
                return exitFailure;
            };
            try {
                subcommands[i]->run();
            } catch (const korvane::DatabaseError& error) {
                return fail(databaseFailure(error.what()) + ".");
            } catch (const std::exception& error) {
                return fail(error.what());
            }
            return 0;
        }
    }
    // The root alone has no run of its own: it asks for its help.
    writeStandardOutput(root.help());
    return 0;
}

}  // namespace kovo
