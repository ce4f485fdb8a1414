#pragma once

#include <string_view>

namespace korvane {

// The commit this build was made from (12 hexadecimal digits, followed by "+" when the source
// tree held changes not committed yet); empty when the sources were not a Git checkout.
std::string_view buildCommit();

}  // namespace korvane
