/*
 * Builds the tool's subcommands, one new instance of each, owned by the returned vector; the push
 * order is the order of the command tree and its help.
 */
#include "kovo/commands/Commands.h"

#include "kovo/commands/KovoImport.h"
#include "kovo/commands/KovoInsert.h"
#include "kovo/commands/KovoRecord.h"
#include "kovo/commands/KovoSearch.h"
#include "kovo/commands/KovoSearchUI.h"
#include "kovo/commands/KovoVersion.h"

namespace kovo {

// Each call makes new objects, so two callers never share a subcommand.
std::vector<std::unique_ptr<Subcommand>> makeSubcommands() {
    std::vector<std::unique_ptr<Subcommand>> commands;
    commands.push_back(std::make_unique<KovoVersion>());
    commands.push_back(std::make_unique<KovoRecord>());
    commands.push_back(std::make_unique<KovoInsert>());
    commands.push_back(std::make_unique<KovoSearch>());
    commands.push_back(std::make_unique<KovoSearchUI>());
    commands.push_back(std::make_unique<KovoImport>());
    return commands;
}

}  // namespace kovo
