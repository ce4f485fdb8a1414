#include "kovo/HistoryEntries.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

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

size_t timeDigits(const std::optional<BashListingStart>& start) {
    return start ? start->time.size() : 0;
}

}  // namespace

std::optional<std::string_view> HistoryEntrySplitter::nextLine() {
    if (rest_.empty()) {
        return std::nullopt;
    }
    const size_t feed = rest_.find('\n');
    if (feed == std::string_view::npos) {
        return std::exchange(rest_, std::string_view());
    }
    // A listing saved on another system ends its lines with CR LF.
    const size_t end = feed > 0 && rest_[feed - 1] == '\r' ? feed - 1 : feed;
    const std::string_view line = rest_.substr(0, end);
    rest_.remove_prefix(feed + 1);
    return line;
}

HistoryEntrySplitter::HistoryEntrySplitter(std::string_view text, HistoryLineFormat format)
    : rest_(text) {
    if (format == HistoryLineFormat::fish && text.find('\0') != std::string_view::npos) {
        kind_ = Kind::fishNul;
    } else if (format == HistoryLineFormat::bash) {
        kind_ = Kind::bash;
    }
}

std::optional<std::string_view> HistoryEntrySplitter::next() {
    switch (kind_) {
        case Kind::lines:
            return nextLine();
        case Kind::fishNul:
            while (!fishDone_) {
                const size_t nul = std::min(rest_.find('\0'), rest_.size());
                const std::string_view entry = trimmingLineBreaks(rest_.substr(0, nul));
                if (nul == rest_.size()) {
                    fishDone_ = true;
                    rest_ = {};
                } else {
                    rest_.remove_prefix(nul + 1);
                }
                if (!entry.empty()) {
                    return entry;
                }
            }
            return std::nullopt;
        case Kind::bash:
            break;
    }
    // bash prints an entry's command as it is, so the lines of a command of several lines follow
    // its first one unmarked, and some of them can look like listing lines (a here-document of
    // numbered lines). A line opens the next entry only when it shows a number and a start time
    // of as many digits as the start time of the entry before it, whatever the number: a listing
    // filtered through grep skips numbers, and two listings joined start again from a lower one.
    // Any other line continues the entry before it. An entry whose line shows no number and start
    // time (text before the first entry, a listing printed without times) lets every line open an
    // entry of its own.
    if (!pending_) {
        pending_ = nextLine();
        if (!pending_) {
            return std::nullopt;
        }
        pendingTimeDigits_ = timeDigits(bashListingStart(*pending_));
    }
    while (const std::optional<std::string_view> line = nextLine()) {
        const std::optional<BashListingStart> start = bashListingStart(*line);
        if (pendingTimeDigits_ == 0 || (start && start->time.size() == pendingTimeDigits_)) {
            const std::string_view entry = *pending_;
            pending_ = line;
            pendingTimeDigits_ = timeDigits(start);
            return entry;
        }
        const char* first = pending_->data();
        pending_ =
            std::string_view(first, static_cast<size_t>(line->data() + line->size() - first));
    }
    return std::exchange(pending_, std::nullopt);
}

std::vector<std::string_view> splitHistoryLines(std::string_view text) {
    return splitHistoryEntries(text, HistoryLineFormat::zsh);
}

std::vector<std::string_view> splitHistoryEntries(std::string_view text, HistoryLineFormat format) {
    std::vector<std::string_view> entries;
    HistoryEntrySplitter splitter(text, format);
    while (const std::optional<std::string_view> entry = splitter.next()) {
        entries.push_back(*entry);
    }
    return entries;
}

}  // namespace kovo
