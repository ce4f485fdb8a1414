#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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
// `readingTimeEntries` do, a later entry follows them and none is earlier: the entries of a
// short history file without times, read at that second, or commands typed or pasted together
// then. 0 when the listing shows no such group. Only the history can tell the two apart: a file
// lists commands that ran before it was read.
std::ptrdiff_t shortLeadingGroup(const std::vector<int64_t>& starts);

}  // namespace kovo
