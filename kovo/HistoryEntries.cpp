#include "kovo/HistoryEntries.h"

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
    return splitHistoryLines(text);
}

}  // namespace kovo
