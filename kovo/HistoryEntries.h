#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "kovo/HistoryLineFormats.h"

namespace kovo {

// The lines of `text`: split at every line feed, and at every CR LF pair (neither of whose
// characters stays in the line), keeping empty lines, and without the one empty piece after a
// final line break. Nothing else is trimmed. Views into `text`.
std::vector<std::string_view> splitHistoryLines(std::string_view text);

// The entries of a listing in `format`. A fish listing that holds a NUL is split at every
// NUL, each piece trimmed of line breaks (U+000A to U+000D, U+0085, U+2028, U+2029) at both
// ends and dropped when nothing remains, so that a command of several lines stays one entry.
// A bash listing is split into lines, and a line continues the entry before it (bash lists a
// command of several lines as it is) unless it begins with a number and a start time as long as
// that entry's, or that entry shows none. Every other listing is split into lines. Views into
// `text` (valid UTF-8).
std::vector<std::string_view> splitHistoryEntries(std::string_view text, HistoryLineFormat format);

// The entries of splitHistoryEntries(), one at a time, so that a large listing is walked
// without a list of all its entries.
class HistoryEntrySplitter {
  public:
    HistoryEntrySplitter(std::string_view text, HistoryLineFormat format);

    // The next entry; nothing after the last.
    std::optional<std::string_view> next();

  private:
    enum class Kind { lines, fishNul, bash };

    std::optional<std::string_view> nextLine();

    std::string_view rest_;
    Kind kind_ = Kind::lines;
    bool fishDone_ = false;
    // bash: the entry read so far, which the following lines may continue.
    std::optional<std::string_view> pending_;
    // The digits of the start time that the pending entry's line shows; 0 when it shows no
    // number and start time.
    size_t pendingTimeDigits_ = 0;
};

}  // namespace kovo
