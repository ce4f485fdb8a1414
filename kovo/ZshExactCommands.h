#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace kovo {

// zsh lists a line break inside a command as `\n`, a tab as `\t` and other control characters
// as `^X`, but a typed backslash as it is, so its listing cannot give every command back. The
// import line therefore follows the listing with the history numbers and exact commands of
// zsh's `$history`, each number and each command ended by a NUL (a listing never holds one):
//
//   <listing lines>\n<number>\0<command>\0<number>\0<command>\0...
//
// `print -rN` of an empty history prints one NUL: that part then holds no command.
// The exact commands by history number; of a number given twice, the first counts. Kept as one
// sorted list of views: a history of a million commands takes 24 bytes each.
class ZshExactCommands {
  public:
    using Pair = std::pair<int64_t, std::string_view>;

    ZshExactCommands() = default;
    // The pairs in the order given.
    explicit ZshExactCommands(std::vector<Pair> pairs);

    // The command of history number `histId`, when one was given.
    std::optional<std::string_view> find(int64_t histId) const;
    bool empty() const { return byNumber_.empty(); }
    // Every number with its command, by number.
    const std::vector<Pair>& byNumber() const { return byNumber_; }

  private:
    std::vector<Pair> byNumber_;
};

struct ZshListing {
    std::string_view listing;  // the listing lines: all of a text without a NUL
    ZshExactCommands exactCommands;
};

// The part after the listing is not pairs of a history number and a command.
class UnreadableExactCommands : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Splits a zsh listing from the exact commands after it: the listing ends with the last line
// feed before the first NUL, when a decimal number follows it up to that NUL (a lone NUL: no
// commands); otherwise the whole text is the listing. Views into `text`. Throws
// UnreadableExactCommands when a later number is not decimal or a command lacks its NUL; of a
// number given twice, the first counts.
ZshListing splitZshListing(std::string_view text);

}  // namespace kovo
