#include "kovo/HistoryEntries.h"

#include <algorithm>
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

// What opens a line of bash's listing: blanks, the entry's number in ASCII digits, an optional
// "*" (an entry edited since it ran) and a blank; then, after blanks, the start time's digits,
// when they are followed by a blank or end the line.
struct BashListingStart {
    int64_t number = 0;
    std::string_view time;  // empty when the line shows none
};

// Absent when the line does not open with a number.
std::optional<BashListingStart> bashListingStart(std::string_view line) {
    const size_t digits = line.find_first_not_of(" \t");
    if (digits == std::string_view::npos) {
        return std::nullopt;
    }
    size_t after = line.find_first_not_of("0123456789", digits);
    if (after == digits || after == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<int64_t> number = decimalInt64(line.substr(digits, after - digits));
    if (line[after] == '*') {
        ++after;
    }
    if (!number || after == line.size() || (line[after] != ' ' && line[after] != '\t')) {
        return std::nullopt;
    }
    BashListingStart start{*number, {}};
    const size_t time = line.find_first_not_of(" \t", after);
    if (time != std::string_view::npos) {
        const size_t end = std::min(line.find_first_not_of("0123456789", time), line.size());
        if (end > time && (end == line.size() || line[end] == ' ' || line[end] == '\t')) {
            start.time = line.substr(time, end - time);
        }
    }
    return start;
}

// bash prints an entry's command as it is, so the lines of a command of several lines follow
// its first one unmarked, and some of them can look like listing lines (a here-document of
// numbered lines). A line opens the next entry only when it shows a number and a start time
// of as many digits as the start time of the entry before it, whatever the number: a listing
// filtered through grep skips numbers, and two listings joined start again from a lower one.
// Any other line continues the entry before it. An entry whose line shows no number and start
// time (text before the first entry, a listing printed without times) lets every line open an
// entry of its own.
std::vector<std::string_view> splitBashEntries(std::string_view text) {
    std::vector<std::string_view> entries;
    std::optional<BashListingStart> previous;
    for (const std::string_view line : splitHistoryLines(text)) {
        const std::optional<BashListingStart> start = bashListingStart(line);
        const bool opens = entries.empty() || !previous || previous->time.empty() ||
                           (start && start->time.size() == previous->time.size());
        if (opens) {
            entries.push_back(line);
            previous = start;
        } else {
            const char* first = entries.back().data();
            entries.back() =
                std::string_view(first, static_cast<size_t>(line.data() + line.size() - first));
        }
    }
    return entries;
}

}  // namespace

std::vector<std::string_view> splitHistoryLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t feed = text.find('\n'); feed != std::string_view::npos;
         feed = text.find('\n', start)) {
        // A listing saved on another system ends its lines with CR LF.
        const size_t end = feed > start && text[feed - 1] == '\r' ? feed - 1 : feed;
        lines.push_back(text.substr(start, end - start));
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
