/*
 * Builds corrections from query rows and judges whether a later command looks like an edited form
 * of a failed one. isLikelyFix tries a word-prefix match in both directions first, then compares
 * at most 200 user-perceived characters with editDistance. Both paths normalise text to composed
 * form and split it with userCharacters, so canonically equivalent texts compare equal.
 */
#include "KorvaneKit/insights/Correction.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "KorvaneKit/insights/InsightsRowValues.h"
#include "KorvaneKit/insights/UserCharacters.h"

namespace korvane {
namespace {

// Caps the characters compared, so the quadratic work of editDistance stays bounded however long
// the commands are.
constexpr size_t comparedCharacters = 200;

// `text` in composed normal form, so that canonically equivalent characters are equal bytes.
std::string composed(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // On any ICU failure the text is used unchanged instead of failing the comparison.
    if (U_FAILURE(status)) {
        return text;
    }
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(text);
    if (nfc->isNormalized(source, status) && U_SUCCESS(status)) {
        return text;
    }
    status = U_ZERO_ERROR;
    const icu::UnicodeString normalized = nfc->normalize(source, status);
    if (U_FAILURE(status)) {
        return text;
    }
    std::string result;
    normalized.toUTF8String(result);
    return result;
}

// The first `limit` user-perceived characters of `text`, each in composed form.
std::vector<std::string> characters(const std::string& text, size_t limit) {
    const std::string normal = composed(text);
    std::vector<std::string> list;
    for (const auto character : userCharacters(normal, limit)) {
        list.emplace_back(character);
    }
    return list;
}

// Whether `text` begins with `prefix` followed by one space, character by character (a
// combining mark after the space makes a different character than the space).
bool beginsWithWordOf(const std::string& text, const std::string& prefix) {
    // Only as many characters of `text` are split as the prefix and its space make. For example,
    // "git" gives four characters, and "git push" matches because its first four are "g", "i",
    // "t", " ".
    const auto expected = characters(prefix + " ", static_cast<size_t>(-1));
    const auto actual = characters(text, expected.size());
    return actual == expected;
}

}  // namespace

std::optional<Correction> Correction::fromRow(InsightsRow row) {
    if (row.size() < 3 || row[0].textPointer() == nullptr || row[1].textPointer() == nullptr) {
        return std::nullopt;
    }
    return Correction{*row[0].textPointer(), *row[1].textPointer(),
                      insightsRowValues::integer(row[2])};
}

bool Correction::isLikelyFix(const std::string& failed, const std::string& fixed) {
    // Checked both ways: "ls -la" after "ls" adds an argument, and "ls" after "ls -la" removes
    // one.
    if (beginsWithWordOf(fixed, failed) || beginsWithWordOf(failed, fixed)) {
        return true;
    }
    const auto first = characters(failed, comparedCharacters);
    const auto second = characters(fixed, comparedCharacters);
    const int64_t distance = editDistance(first, second);
    const int64_t longer = static_cast<int64_t>(std::max(first.size(), second.size()));
    // 40% of the longer length, in whole characters, but never below 2.
    const int64_t threshold = std::max<int64_t>(2, longer * 4 / 10);
    return distance <= threshold;
}

int64_t Correction::editDistance(const std::vector<std::string>& first,
                                 const std::vector<std::string>& second) {
    if (first.empty()) {
        return static_cast<int64_t>(second.size());
    }
    if (second.empty()) {
        return static_cast<int64_t>(first.size());
    }
    // Only two rows of the table are kept, so memory grows with the length of `second` alone.
    // `previous` starts as the cost of building each prefix of `second` from nothing.
    std::vector<int64_t> previous(second.size() + 1);
    std::vector<int64_t> current(second.size() + 1);
    for (size_t j = 0; j <= second.size(); ++j) {
        previous[j] = static_cast<int64_t>(j);
    }
    for (size_t i = 1; i <= first.size(); ++i) {
        current[0] = static_cast<int64_t>(i);
        for (size_t j = 0; j < second.size(); ++j) {
            const int64_t substitution = previous[j] + (first[i - 1] == second[j] ? 0 : 1);
            current[j + 1] = std::min({substitution, current[j] + 1, previous[j + 1] + 1});
        }
        // After the swap, `previous` holds the row just filled, which is why the result is read
        // from `previous`.
        std::swap(previous, current);
    }
    return previous[second.size()];
}

}  // namespace korvane
