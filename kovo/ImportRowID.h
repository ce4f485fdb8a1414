#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "KorvaneKit/support/Date.h"

namespace kovo {

// The identifier of an imported row: the record identifier of `date`, `hostName` and the low
// 16 bits of `index` as command number, with the higher bits ("#" and index >> 16) as
// session text when there are any, so that indexes 65,536 apart stay apart. Importing the
// same listing again gives every row the identifier it got before.
std::string importRowID(korvane::Date date, int64_t index, std::string_view hostName);

// The identifier an imported row whose start time the shell did not keep derives from: the
// record identifier of the second `number` seconds after the epoch (the entry's number in the
// listing, whose low 32 bits it keeps) and this machine. The row goes under the identifier its
// database derives from this one and the command (DataService::derivedHistoryID()), so that a
// listing of the same history, whenever it is printed, meets the rows of the first, and rows
// without a time, listed by identifier, follow the shell's order. Such identifiers sort before
// every identifier of a known start time.
std::string unkeptStartBaseRowID(int64_t number, std::string_view hostName);

// What earlier versions derived such a row's identifier from instead: the record identifier of
// the epoch, this machine and how many entries of the listing without kept times held the same
// command before (which left rows of one listing in the order of their commands' hashes).
// Only for meeting the rows they stored.
std::string occurrenceBaseRowID(int64_t occurrence, std::string_view hostName);

}  // namespace kovo
