#pragma once

#include <cstdint>
#include <optional>

#include "KorvaneKit/storage/DatabaseValue.h"
#include "KorvaneKit/support/Date.h"

// The lenient cell conversions of the statistics row readers: a cell of an unexpected kind
// reads as zero or none instead of failing, so a damaged value costs one entry at most.
namespace korvane::insightsRowValues {

// Number: its value; Real: truncated toward zero (NaN reads as 0, values beyond the 64-bit
// range as the nearest limit); Text and Null: 0.
int64_t integer(const DatabaseValue& value);
// Number: converted; Real: its value; Text and Null: 0.
double real(const DatabaseValue& value);
// Number: that many whole seconds after 1970; anything else: none.
std::optional<Date> date(const DatabaseValue& value);

}  // namespace korvane::insightsRowValues
