#pragma once

#include <string_view>

namespace kovo {

// Whether the UTF-8 text holds nothing but white space and line breaks: Unicode space,
// line and paragraph separators, tab, U+000A to U+000D and U+0085.
bool isBlank(std::string_view text);

}  // namespace kovo
