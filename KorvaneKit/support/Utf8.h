#pragma once

#include <string>
#include <string_view>

namespace korvane {

// Whether `bytes` is well-formed UTF-8 throughout.
bool isValidUtf8(std::string_view bytes);

// `bytes` as valid UTF-8: every ill-formed sequence is replaced by U+FFFD (one per
// maximal ill-formed subpart, as decoders conventionally do).
std::string repairingUtf8(std::string_view bytes);

// `bytes` up to, not including, the first NUL byte, repaired as above.
std::string repairingUtf8UpToNul(std::string_view bytes);

}  // namespace korvane
