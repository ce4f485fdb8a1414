#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// One piece of a text that the full-text search marked up: plain text, or text that stood
// between a start marker and the next end marker.
//
// The markers hold a random key drawn once per process, so that no stored text can contain
// them: a command that holds any fixed marker words would otherwise lose them, or show matches
// that are none, and be copied, explained and deleted in that mangled form.
struct HighlightedStringPart {
    static std::string_view highlightStart();
    static std::string_view highlightEnd();

    int64_t id = 0;  // position in its list, from 0
    bool highlighted = false;
    std::string text;

    bool operator==(const HighlightedStringPart&) const = default;

    // Splits `text` at the markers. Plain parts are never empty; a highlighted part may be.
    // An unmatched start marker drops the rest of the text; a stray end marker stays in the
    // plain text around it.
    static std::vector<HighlightedStringPart> parts(std::string_view text);

    // `text` with every start marker and then every end marker removed.
    static std::string cleaned(std::string_view text);
};

}  // namespace korvane
