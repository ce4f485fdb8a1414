#pragma once

#include <string>
#include <string_view>

#include "kovo/HistoryLineFormats.h"
#include "kovo/Subcommand.h"

namespace kovo {

// Stores a shell's whole history listing, read from standard input, in the shared database.
// Entries that cannot be read or stored are reported one by one on standard error and
// skipped; the run fails ("failed: " and the reason on standard error) only when the input
// cannot be read, the database cannot be opened, the exclude expression cannot be read, or
// stored rows would otherwise go missing (a transaction that SQLite rolled back, a commit
// that failed); it then says how many entries were and were not stored.
class KovoImport final : public Subcommand {
  public:
    KovoImport();

    const char* name() const override { return "import"; }
    const char* abstract() const override {
        return "Import history in database. Expects multiple lines";
    }
    void declare(CLI::App& command) override;
    void run() override;

  private:
    void importHistory(HistoryLineFormat format, std::string_view text);

    std::string username_;
    std::string hostname_;
    std::string shell_;
};

}  // namespace kovo
