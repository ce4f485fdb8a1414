#pragma once

namespace korvane {

// The invisible characters that change the order in which the text after them is shown: the
// bidirectional embeddings and overrides (U+202A to U+202E), the isolates (U+2066 to U+2069)
// and the three directional marks (U+200E, U+200F and U+061C). Stored in a command, a path or
// a search, they can make "invoice\u202Efdp.exe" read "invoiceexe.pdf"; whatever shows such
// text to a user writes them visibly instead.
constexpr bool isDirectionControl(char32_t character) {
    return (character >= 0x202A && character <= 0x202E) ||
           (character >= 0x2066 && character <= 0x2069) || character == 0x200E ||
           character == 0x200F || character == 0x061C;
}

}  // namespace korvane
