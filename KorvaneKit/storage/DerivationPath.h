#pragma once

#include <functional>
#include <optional>
#include <string>

#include "KorvaneKit/storage/Database.h"

namespace korvane {

// History identifiers come from start second, session and number alone, so two entries (two
// commands, or one command run in two shells) can meet on one. The row already there stays,
// and the newcomer moves to an identifier derived from its own, the same one every time, so
// that saving it again meets its row. This is that path, shared by everything that places an
// entry or looks for it.

// A further step needs two commands whose 64-bit hashes collide under one identifier.
inline constexpr int maximumDerivationSteps = 8;

// What a record of one entry meets at one identifier.
enum class RowForEntry {
    none,        // no row: the entry goes there
    sameEntry,   // a live row of the same command and shell: the entry's own row
    otherEntry,  // a live row of another command or shell: the path goes on past it
    tombstone,   // a deleted row, whatever it held: the entry stops there and stays deleted
};

// What the row `id` is to an entry of `command` run in `shell` (both compared NULL-safe).
RowForEntry rowForEntry(Database& database, const std::string& id, const DatabaseValue& command,
                        const DatabaseValue& shell);

// Where the path of an entry ends: the identifier and what is there (never otherEntry).
struct DerivationEnd {
    std::string id;
    RowForEntry row = RowForEntry::none;
};

// Follows the path of an entry of `command` in `shell` from `id`, which is step `firstStep`
// of it, past live rows of other entries (the next identifier being `derive(id)`), to the
// first identifier that is free, holds the entry or is a tombstone. None when the path runs
// past maximumDerivationSteps identifiers without ending.
std::optional<DerivationEnd> followDerivations(
    Database& database, std::string id, const DatabaseValue& command, const DatabaseValue& shell,
    const std::function<std::string(const std::string&)>& derive, int firstStep = 0);

}  // namespace korvane
