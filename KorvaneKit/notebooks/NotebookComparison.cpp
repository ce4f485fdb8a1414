/*
 * Wraps an ICU collator set up for the user's locale or a named one, falling back to the root
 * collation, and compares UTF-8 names with it. compareCodePoints gives plain byte order and is
 * also the fallback when ICU reports an error during a comparison.
 */
#include "KorvaneKit/notebooks/NotebookComparison.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <stdexcept>

namespace korvane {

LocalizedStandardComparison::LocalizedStandardComparison()
    : LocalizedStandardComparison(icu::Locale::getDefault().getName()) {}

LocalizedStandardComparison::LocalizedStandardComparison(const std::string& localeName) {
    UErrorCode status = U_ZERO_ERROR;
    collator_.reset(icu::Collator::createInstance(icu::Locale(localeName.c_str()), status));
    if (U_FAILURE(status) || !collator_) {
        // The root collation is always there; a locale without data falls back to it.
        status = U_ZERO_ERROR;
        collator_.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (U_FAILURE(status) || !collator_) {
        throw std::runtime_error("no collator for notebook names");
    }
    collator_->setStrength(icu::Collator::SECONDARY);
    collator_->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
}

LocalizedStandardComparison::~LocalizedStandardComparison() = default;
LocalizedStandardComparison::LocalizedStandardComparison(LocalizedStandardComparison&&) noexcept =
    default;
LocalizedStandardComparison& LocalizedStandardComparison::operator=(
    LocalizedStandardComparison&&) noexcept = default;

int LocalizedStandardComparison::compare(std::string_view a, std::string_view b) const {
    UErrorCode status = U_ZERO_ERROR;
    // The sizes are narrowed to int32_t because ICU's StringPiece takes them in that type.
    const UCollationResult result =
        collator_->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                               icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status)) {
        // On an ICU error, code-point order decides instead, so the result is still -1, 0 or 1.
        return compareCodePoints(a, b);
    }
    // UCollationResult is UCOL_LESS, UCOL_EQUAL or UCOL_GREATER, which are -1, 0 and 1.
    return static_cast<int>(result);
}

int compareCodePoints(std::string_view a, std::string_view b) {
    const int result = a.compare(b);
    // Turns compare's result of any sign into -1, 0 or 1. Bytewise order of UTF-8 matches
    // code-point order.
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

}  // namespace korvane
