#include "KorvaneKit/storage/HighlightedStringPart.h"

namespace korvane {
namespace {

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
    auto append = [&](bool highlighted, std::string_view piece) {
        list.push_back({static_cast<int64_t>(list.size()), highlighted, std::string(piece)});
    };
    size_t position = 0;
    while (position < text.size()) {
        const size_t start = text.find(highlightStart, position);
        if (start == std::string_view::npos) {
            append(false, text.substr(position));
            break;
        }
        if (start != position) {
            append(false, text.substr(position, start - position));
        }
        const size_t contentStart = start + highlightStart.size();
        const size_t end = text.find(highlightEnd, contentStart);
        if (end == std::string_view::npos) {
            break;
        }
        append(true, text.substr(contentStart, end - contentStart));
        position = end + highlightEnd.size();
    }
    return list;
}

std::string HighlightedStringPart::cleaned(std::string_view text) {
    if (text.find("KORVANE_HIGHLIGHT_") == std::string_view::npos) {
        return std::string(text);
    }
    return removingAll(removingAll(text, highlightStart), highlightEnd);
}

}  // namespace korvane
