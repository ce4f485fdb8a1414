#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "KorvaneKit/storage/DataService.h"
#include "kovo/KeyedValues.h"
#include "kovo/ListedEntries.h"

namespace kovo {

// fish copies ~/.bash_history into its own history at its first start, every entry stamped
// with that second (and each command once). Listed by fish, those entries are bash runs that
// this machine may already hold as bash rows (recorded, or imported from bash): they are held
// by them, as many entries of each command as there are such rows from before that second.
// The listing's oldest second is taken for fish's first start only where at least
// `readingTimeRuns` of its entries meet bash rows so: fish's own first commands, typed
// apart, share no second.
class TakenOverBashEntries {
  public:
    // `storedCommand` gives an entry's command as it would be stored, or nothing when the
    // exclude expression leaves it out. `host` is the import's host name.
    TakenOverBashEntries(
        const ListedEntries& entries, korvane::DataService& dataService, const std::string& host,
        const std::function<std::optional<std::string>(const ListedLine&)>& storedCommand);

    // Whether this machine's bash rows hold the entry, whose command is `command`, which the
    // import takes up next.
    bool holds(const ListedLine& line, const std::string& command);

  private:
    korvane::DataService& dataService_;
    std::optional<int64_t> second_;  // of fish's first start, when the listing shows one
    struct BashRuns {
        int64_t rows = -1;  // this machine's bash rows of the command from before that second
        int64_t held = 0;   // how many of its entries they held so far
    };
    KeyedValues<BashRuns> bashRuns_;  // by a hash of each command of that second
};

}  // namespace kovo
