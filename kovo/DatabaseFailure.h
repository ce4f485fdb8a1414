#pragma once

#include <string>
#include <string_view>

namespace kovo {

// "Database “<file>”: <reason>" (no closing period): how the tool reports a
// failure of the shared database after it was opened. SQLite's messages ("attempt to write a
// readonly database", "disk I/O error") do not say which file they mean. Without a file name
// that can be worked out, the reason alone. A period that ends `reason` is left out.
std::string databaseFailure(std::string_view reason);

}  // namespace kovo
