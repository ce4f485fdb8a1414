#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// Base64 with the standard alphabet and padding, without line breaks.
std::string encodeBase64(std::string_view bytes);
// The bytes of such a text; none for anything else (white space and line breaks included).
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace korvane
