#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kovo/HistoryLineFormats.h"
#include "kovo/Subcommand.h"

namespace CLI {
class Option;
}

namespace kovo {

// What became of the entries of one import.
struct ImportOutcome {
    int64_t stored = 0;           // a row was inserted or changed
    int64_t alreadyPresent = 0;   // the same row (or its deletion) was stored before
    int64_t unreadable = 0;       // the entry does not follow the shell's listing format
    int64_t notStored = 0;        // the database refused the row
    int64_t excluded = 0;         // the exclude expression matches the command
    std::string notStoredReason;  // why it refused the first such row
};

// Stores a shell's whole history listing, read from standard input, in the shared database; a
// zsh listing may be followed by its exact commands (ZshExactCommands.h), which then replace
// the listing's texts.
// Entries that cannot be read or stored are reported one by one on standard error, with the
// line they start on, and skipped; on a terminal their control characters are shown visibly.
// The run ends with one line on standard error that counts the outcomes, and fails (with that
// line as its error) when an entry could not be stored. It fails at once when the input cannot
// be read, the text after a zsh listing is not numbered commands, the database cannot be opened,
// the exclude expression cannot be read, or stored rows would otherwise go missing (a transaction
// that SQLite rolled back, a commit that failed); it then says how many entries were and were not
// stored.
class KovoImport final : public Subcommand {
  public:
    const char* name() const override { return "import"; }
    const char* abstract() const override {
        return "Import history in database. Expects multiple lines";
    }
    void declare(CLI::App& command) override;
    void run() override;

  private:
    ImportOutcome importHistory(HistoryLineFormat format, std::string_view text);

    std::string username_;
    std::string hostname_;
    std::string shell_;

    CLI::Option* usernameOption_ = nullptr;
    CLI::Option* hostnameOption_ = nullptr;
    CLI::Option* shellOption_ = nullptr;
};

}  // namespace kovo
