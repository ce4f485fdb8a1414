#pragma once

#include <unicode/utypes.h>

#include <QString>
#include <cstdint>

namespace korvane {

// Why a regular expression does not compile, in words for the user (already translated):
// the compiler's status `status` as a sentence, and where it stopped when `offset` is not -1
// (ICU's UTF-16 offset, just past the character it could not take: that character's number,
// counted from 1). ICU's own code names (U_REGEX_…) are for the logs only.
QString regexErrorText(UErrorCode status, int32_t offset);

}  // namespace korvane
