#pragma once

#include <string>
#include <string_view>

namespace kovo {

// The long option of a command field: "durationMs" gives "--duration-ms", "showURL" gives
// "--show-url". A dash goes before each capital that does not follow another capital, and
// before the last capital of a run when a lower-case letter follows it.
std::string longOptionName(std::string_view fieldName);

}  // namespace kovo
