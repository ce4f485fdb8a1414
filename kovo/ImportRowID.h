#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "KorvaneKit/support/Date.h"

namespace kovo {

// The identifier of an imported row: the record identifier of `date`, `hostName` and the low
// 16 bits of `index` as command number, with the higher bits ("#" and index >> 16) as
// session text when there are any, so that indexes 65,536 apart stay apart. Importing the
// same listing again gives every row the identifier it got before.
std::string importRowID(korvane::Date date, int64_t index, std::string_view hostName);

}  // namespace kovo
