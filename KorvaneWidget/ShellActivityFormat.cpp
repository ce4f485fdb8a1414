/*
 * Formats through ICU in the process's default locale and converts each ICU string to UTF-8. Each
 * call creates its formatter anew. When ICU fails, the two number formats fall back to plain
 * digits and the weekday falls back to an empty string.
 */
#include "KorvaneWidget/ShellActivityFormat.h"

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <memory>

namespace korvane::widgetformat {
namespace {

std::string utf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

}  // namespace

std::string count(int64_t value) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !format) {
        return std::to_string(value);
    }
    icu::UnicodeString text;
    format->format(static_cast<int64_t>(value), text);
    return utf8(text);
}

std::string percent(double share) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createPercentInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !format) {
        // Rounds by hand: 0.94 becomes 94.5 after adding 0.5, which truncates to 94, and a percent
        // sign follows.
        return std::to_string(static_cast<int64_t>(share * 100 + 0.5)) + "%";
    }
    // The percent formatter multiplies by 100 itself, so the share goes in unscaled and 0.94
    // prints as 94%.
    format->setMaximumFractionDigits(0);
    icu::UnicodeString text;
    format->format(share, text);
    return utf8(text);
}

std::string narrowWeekday(Date day, const Calendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(icu::Locale::getDefault(), status);
    if (U_FAILURE(status)) {
        return {};
    }
    int32_t count = 0;
    const icu::UnicodeString* names = symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE,
                                                          icu::DateFormatSymbols::NARROW);
    const int weekday = calendar.weekday(day);  // 1 = Sunday, as ICU indexes its names
    // ICU's weekday array leaves slot 0 unused, so a valid weekday must stay below `count`; any
    // other value gives an empty string instead of reading past the array.
    if (names == nullptr || weekday < 1 || weekday >= count) {
        return {};
    }
    return utf8(names[weekday]);
}

}  // namespace korvane::widgetformat
