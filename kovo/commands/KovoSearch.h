#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kovo/Subcommand.h"

namespace kovo {

// Searches the shared history and prints one line per found command, newest first: its start
// time and its command line, on a terminal with the matches in red (unless NO_COLOR is set).
// Stored text goes out exactly as stored, except that on a terminal its control characters are
// shown visibly (see visibleOnTerminal).
// Fails when the database cannot be opened, the search fails or its lines cannot be written;
// a reader that stops reading (a closed pipe) ends it quietly.
class KovoSearch final : public Subcommand {
  public:
    const char* name() const override { return "search"; }
    const char* abstract() const override { return "Search in database."; }
    void declare(CLI::App& command) override;
    void run() override;

  private:
    bool noTimestamps_ = false;
    bool noHighlights_ = false;
    bool currentSession_ = false;
    bool currentPwd_ = false;
    int64_t limit_ = 10;
    std::vector<std::string> searchString_;
};

}  // namespace kovo
