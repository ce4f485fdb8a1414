#include "kovo/commands/Commands.h"

#include <CLI/CLI.hpp>

#include <stdexcept>
#include <string>

#include "kovo/commands/KovoImport.h"
#include "kovo/commands/KovoInsert.h"
#include "kovo/commands/KovoRecord.h"
#include "kovo/commands/KovoSearch.h"
#include "kovo/commands/KovoSearchUI.h"
#include "kovo/commands/KovoVersion.h"

namespace kovo {
namespace {

// A subcommand of the command tree whose work this build does not do yet.
class NotAvailable final : public Subcommand {
public:
    NotAvailable(const char* name, const char* abstract) : name_(name), abstract_(abstract) {}
    const char* name() const override { return name_; }
    const char* abstract() const override { return abstract_; }
    void declare(CLI::App& command) override { command.allow_extras(); }
    void run() override {
        throw std::runtime_error(std::string("The ") + name_ +
                                 " subcommand is not available yet in this version of kovo.");
    }

private:
    const char* name_;
    const char* abstract_;
};

}  // namespace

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
