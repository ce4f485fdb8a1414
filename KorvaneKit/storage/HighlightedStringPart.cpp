/*
 * Wraps full-text matches in markers that no stored text can contain, and splits or strips them
 * again. Markers builds the start and end markers once per process from a shared prefix holding a
 * random key, and markers() hands out that one instance. parts() walks a highlighted text and
 * turns it into numbered plain and highlighted pieces; cleaned() strips the markers with
 * removingAll, skipping the work when the shared prefix does not occur at all.
 */
#include "KorvaneKit/storage/HighlightedStringPart.h"

#include <array>
#include <cstdio>
#include <random>

namespace korvane {
namespace {

// U+2060 WORD JOINER around "KH", S or E, and 128 random bits in hex: text the SQL literal of
// the highlight function takes as it is.
struct Markers {
    std::string prefix;
    std::string start;
    std::string end;

    Markers() {
        std::random_device device;
        std::array<char, 33> key{};
        // Four 32-bit draws, eight hex digits each, fill the 32 key characters. Each snprintf
        // writes nine bytes including its terminator, which the next draw overwrites; the 33rd
        // byte holds the last one.
        for (size_t at = 0; at < 32; at += 8) {
            std::snprintf(key.data() + at, 9, "%08x", static_cast<unsigned>(device()));
        }
        prefix = "\u2060KH" + std::string(key.data(), 32);
        start = prefix + "S\u2060";
        end = prefix + "E\u2060";
    }
};

const Markers& markers() {
    // Function-local static, so the key is drawn once, on first use, and both markers share it for
    // the rest of the process.
    static const Markers made;
    return made;
}

// Copies the text between occurrences of `marker`, skipping each occurrence. For example, "aXbXc"
// with marker "X" gives "abc".
std::string removingAll(std::string_view text, std::string_view marker) {
    std::string out;
    out.reserve(text.size());
    size_t position = 0;
    while (true) {
        const size_t found = text.find(marker, position);
        if (found == std::string_view::npos) {
            out.append(text.substr(position));
            return out;
        }
        out.append(text.substr(position, found - position));
        position = found + marker.size();
    }
}

}  // namespace

std::vector<HighlightedStringPart> HighlightedStringPart::parts(std::string_view text) {
    std::vector<HighlightedStringPart> list;
    // Each piece's id is its index in the list at the moment it is appended, so ids run 0, 1, 2 in
    // order.
    auto append = [&](bool highlighted, std::string_view piece) {
        list.push_back({static_cast<int64_t>(list.size()), highlighted, std::string(piece)});
    };
    size_t position = 0;
    const std::string_view highlightStart = HighlightedStringPart::highlightStart();
    const std::string_view highlightEnd = HighlightedStringPart::highlightEnd();
    while (position < text.size()) {
        const size_t start = text.find(highlightStart, position);
        if (start == std::string_view::npos) {
            append(false, text.substr(position));
            break;
        }
        // The gap check and the loop condition keep plain pieces from ever being empty. For
        // example, start + "b" + end + "c" gives {0, highlighted, "b"} and {1, plain, "c"}.
        if (start != position) {
            append(false, text.substr(position, start - position));
        }
        const size_t contentStart = start + highlightStart.size();
        const size_t end = text.find(highlightEnd, contentStart);
        if (end == std::string_view::npos) {
            // A start marker with no end after it stops the loop, and the text after it is
            // dropped.
            break;
        }
        append(true, text.substr(contentStart, end - contentStart));
        position = end + highlightEnd.size();
    }
    return list;
}

std::string HighlightedStringPart::cleaned(std::string_view text) {
    // Both markers begin with the prefix, so when it is absent the text cannot hold either marker.
    if (text.find(markers().prefix) == std::string_view::npos) {
        return std::string(text);
    }
    return removingAll(removingAll(text, highlightStart()), highlightEnd());
}

std::string_view HighlightedStringPart::highlightStart() {
    return markers().start;
}

std::string_view HighlightedStringPart::highlightEnd() {
    return markers().end;
}

}  // namespace korvane
