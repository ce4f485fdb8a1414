#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kovo {

// How many entries of one second it takes to show the moment the shell read its history file:
// far more than a person types, or pastes, in one second. Fewer keep their second as their
// start.
inline constexpr std::ptrdiff_t readingTimeEntries = 20;

// bash (without HISTTIMEFORMAT when it saved its history) and zsh (without EXTENDED_HISTORY)
// keep no start times in their history files. Reading such a file, the shell gives every
// entry the moment it read it, so its listing shows them all at one second, later than every
// kept time read with them. Given the start seconds of a listing's readable entries in
// listing order, this is that second, when the listing shows one:
//  - the first entry's second, when at least `readingTimeEntries` entries show it and no entry
//    listed before the last of them is later (a history file without any kept time), or
//  - the second of the first entry that a later entry predates, on the same two conditions
//    (entries without times between entries with them).
// Nothing when neither holds: commands typed or pasted together, and listings of sessions
// that appended to one file in turns, keep their times. A history file of fewer entries
// without times shows them at the second it was read. Commands typed in that same second after
// the shell started cannot be told apart from the file's and count among them.
std::optional<int64_t> unkeptStartSecond(const std::vector<int64_t>& starts);

// How many entries lead a listing at the first entry's second, when fewer than
// `readingTimeEntries` do and none after them is earlier: the entries of a short history file
// without times, read at that second (also the whole listing, as zsh lists it when the import
// is the session's first command), or commands typed or pasted together then. 0 when the
// listing shows no such group. Only the history can tell the two apart: a file lists commands
// that ran before it was read.
std::ptrdiff_t shortLeadingGroup(const std::vector<int64_t>& starts);

// How many runs, at least, a short leading group must list in the order this machine stored
// them last before its second to be taken for a history file read then: the runs the sessions
// that ended before had written to the file, in turn. A single command typed again proves
// nothing, and taking a group of real times for a reading would lose its entries.
inline constexpr std::ptrdiff_t readingTimeRuns = 2;

// How many of `latestFirst` (the commands of this machine's runs of the shell before a group's
// second, the latest first) `group` (its commands in listing order) lists in the order they
// ran: counted from the latest run on, each found in the group before the one found for the
// run after it, until a run that is not. A run that repeats the command of the run after it is
// passed over uncounted (the shell may have kept one entry for both). Entries of the group that
// no run holds (not recorded, or deleted) are passed over.
std::ptrdiff_t latestRunsListedInOrder(const std::vector<std::string>& group,
                                       const std::vector<std::string>& latestFirst);

}  // namespace kovo
