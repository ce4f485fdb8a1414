/*
 * Separates the NUL-ended number and command pairs that may follow a zsh listing, and keeps them
 * as a number-sorted list for lookup. splitZshListing() finds where the pairs begin and reads each
 * pair with nulEnded(). It throws through unreadable() at the first broken pair. The resulting
 * vector goes to the ZshExactCommands constructor, which sorts it and drops repeated numbers so
 * that find() can binary-search it. Every view points into the caller's text, which must outlive
 * the result.
 */
#include "kovo/ZshExactCommands.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "kovo/HistoryLineFormats.h"

namespace kovo {
namespace {

// The text up to the next NUL, or nothing when no NUL follows; `from` moves past the NUL.
std::optional<std::string_view> nulEnded(std::string_view text, size_t& from) {
    const size_t nul = text.find('\0', from);
    if (nul == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view field = text.substr(from, nul - from);
    from = nul + 1;
    return field;
}

[[noreturn]] void unreadable(int64_t pair) {
    throw UnreadableExactCommands(
        "the text after the zsh listing is not history numbers and commands, each ended by a "
        "NUL (from pair " +
        std::to_string(pair) + " on)");
}

}  // namespace

ZshListing splitZshListing(std::string_view text) {
    const size_t firstNul = text.find('\0');
    if (firstNul == std::string_view::npos) {
        return {text, {}};
    }
    // The search runs back from the first NUL. For "ls\n12\0cd /\0" the feed after "ls" gives
    // pairsStart 3, the listing "ls\n" and the pairs "12\0cd /\0", which the loop below reads as
    // the one pair (12, "cd /").
    const size_t lastFeed = text.rfind('\n', firstNul);
    const size_t pairsStart = lastFeed == std::string_view::npos ? 0 : lastFeed + 1;
    ZshListing split{text.substr(0, pairsStart), {}};
    const std::string_view pairs = text.substr(pairsStart);
    if (pairs == std::string_view("\0", 1)) {
        return split;  // an empty history
    }
    if (!decimalInt64(text.substr(pairsStart, firstNul - pairsStart))) {
        return {text, {}};  // a listing line that holds a NUL, which a command's text ends at
    }
    std::vector<ZshExactCommands::Pair> exact;
    // Each well-formed pair holds two NULs, so half the NUL count is the number of pairs.
    exact.reserve(static_cast<size_t>(std::count(pairs.begin(), pairs.end(), '\0')) / 2);
    size_t from = 0;
    // `pair` counts from 1 only to name the first unreadable pair in the error.
    for (int64_t pair = 1; from < pairs.size(); ++pair) {
        const std::optional<std::string_view> number = nulEnded(pairs, from);
        const std::optional<int64_t> histId = number ? decimalInt64(*number) : std::nullopt;
        const std::optional<std::string_view> command =
            histId ? nulEnded(pairs, from) : std::nullopt;
        if (!command) {
            unreadable(pair);
        }
        exact.emplace_back(*histId, *command);
    }
    split.exactCommands = ZshExactCommands(std::move(exact));
    return split;
}

ZshExactCommands::ZshExactCommands(std::vector<Pair> pairs) : byNumber_(std::move(pairs)) {
    const auto byNumber = [](const Pair& a, const Pair& b) { return a.first < b.first; };
    // The sort is stable, so equal numbers keep their given order for the unique() below; find()
    // relies on this sorted order.
    std::stable_sort(byNumber_.begin(), byNumber_.end(), byNumber);
    // Of equal numbers the first stays, and it is the first given.
    byNumber_.erase(std::unique(byNumber_.begin(), byNumber_.end(),
                                [](const Pair& a, const Pair& b) { return a.first == b.first; }),
                    byNumber_.end());
}

std::optional<std::string_view> ZshExactCommands::find(int64_t histId) const {
    const auto at = std::lower_bound(byNumber_.begin(), byNumber_.end(), histId,
                                     [](const Pair& pair, int64_t n) { return pair.first < n; });
    if (at == byNumber_.end() || at->first != histId) {
        return std::nullopt;
    }
    return at->second;
}

}  // namespace kovo
