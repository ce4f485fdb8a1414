#pragma once

#include <optional>
#include <string>

namespace kovo {

// This machine's host name, as valid UTF-8 (invalid bytes become U+FFFD). Never fails.
std::string hostName();

// The shell session the tool runs in: $KOVO_SESSION, else $TERM_SESSION_ID (empty values
// count as unset), as valid UTF-8. When neither is set, writes "The current session is not
// known" to standard error and returns nothing.
std::optional<std::string> currentSession();

}  // namespace kovo
