#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace korvane {

// The user-perceived characters (extended grapheme clusters) of the UTF-8 text `text`, in
// order, each a slice of `text`; at most `limit` of them. Bytes that are not valid UTF-8 each
// count as one character.
std::vector<std::string_view> userCharacters(std::string_view text,
                                             size_t limit = static_cast<size_t>(-1));

}  // namespace korvane
