#include "kovo/HistoryEntries.h"

#include <cstdint>
#include <optional>

namespace kovo {
namespace {

// The byte length of the line break that ends `text`, or 0.
size_t trailingLineBreak(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const auto last = static_cast<unsigned char>(text.back());
    if (last >= 0x0A && last <= 0x0D) {
        return 1;
    }
    if (text.size() >= 2 && text.substr(text.size() - 2) == "\xC2\x85") {
        return 2;
    }
    if (text.size() >= 3 && (text.substr(text.size() - 3) == "\xE2\x80\xA8" ||
                             text.substr(text.size() - 3) == "\xE2\x80\xA9")) {
        return 3;
    }
    return 0;
}

size_t leadingLineBreak(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const auto first = static_cast<unsigned char>(text.front());
    if (first >= 0x0A && first <= 0x0D) {
        return 1;
    }
    if (text.starts_with("\xC2\x85")) {
        return 2;
    }
    if (text.starts_with("\xE2\x80\xA8") || text.starts_with("\xE2\x80\xA9")) {
        return 3;
    }
    return 0;
}

std::string_view trimmingLineBreaks(std::string_view text) {
    while (const size_t length = leadingLineBreak(text)) {
        text.remove_prefix(length);
    }
    while (const size_t length = trailingLineBreak(text)) {
        text.remove_suffix(length);
    }
    return text;
}

std::vector<std::string_view> splitFishEntries(std::string_view text) {
    std::vector<std::string_view> entries;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t nul = std::min(text.find('\0', start), text.size());
        const std::string_view entry = trimmingLineBreaks(text.substr(start, nul - start));
        if (!entry.empty()) {
            entries.push_back(entry);
        }
        start = nul + 1;
    }
    return entries;
}

// The number that opens a line of bash's listing: blanks, ASCII digits, an optional "*" (an
// entry edited since it ran) and a blank. Absent when the line does not open so.
std::optional<int64_t> bashListingNumber(std::string_view line) {
    const size_t digits = line.find_first_not_of(" \t");
    if (digits == std::string_view::npos) {
        return std::nullopt;
    }
    size_t after = line.find_first_not_of("0123456789", digits);
    if (after == digits || after == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view number = line.substr(digits, after - digits);
    if (line[after] == '*') {
        ++after;
    }
    if (after == line.size() || (line[after] != ' ' && line[after] != '\t')) {
        return std::nullopt;
    }
    return decimalInt64(number);
}

// bash prints an entry's command as it is, so the lines of a command of several lines follow
// its first one unmarked, and some of them can look like listing lines. bash numbers the
// entries of one listing one after the other: a line opens the next entry only when it
// begins with the number after that of the entry before it; any other line continues that
// entry. An entry whose line begins with no number (text before the first entry) lets every
// line open an entry of its own.
std::vector<std::string_view> splitBashEntries(std::string_view text) {
    std::vector<std::string_view> entries;
    std::optional<int64_t> next;
    for (const std::string_view line : splitHistoryLines(text)) {
        const std::optional<int64_t> number = bashListingNumber(line);
        if (entries.empty() || !next || number == next) {
            entries.push_back(line);
            next =
                number && *number < INT64_MAX ? std::optional<int64_t>(*number + 1) : std::nullopt;
        } else {
            const char* start = entries.back().data();
            entries.back() =
                std::string_view(start, static_cast<size_t>(line.data() + line.size() - start));
        }
    }
    return entries;
}

}  // namespace

std::vector<std::string_view> splitHistoryLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    size_t searchFrom = 0;
    while (true) {
        const size_t feed = text.find('\n', searchFrom);
        if (feed == std::string_view::npos) {
            break;
        }
        searchFrom = feed + 1;
        if (feed > 0 && text[feed - 1] == '\r') {
            continue;  // CR LF is one character, not a line feed
        }
        lines.push_back(text.substr(start, feed - start));
        start = feed + 1;
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

std::vector<std::string_view> splitHistoryEntries(std::string_view text, HistoryLineFormat format) {
    if (format == HistoryLineFormat::fish && text.find('\0') != std::string_view::npos) {
        return splitFishEntries(text);
    }
    if (format == HistoryLineFormat::bash) {
        return splitBashEntries(text);
    }
    return splitHistoryLines(text);
}

}  // namespace kovo
