/*
 * Splits UTF-8 text into user-perceived characters, as views into the text, stopping at limit.
 * ASCII text without '\r' is sliced byte by byte. Other text goes through ICU's root-locale
 * character break iterator, with the same byte-by-byte slicing when ICU fails.
 */
#include "KorvaneKit/insights/UserCharacters.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

namespace korvane {

std::vector<std::string_view> userCharacters(std::string_view text, size_t limit) {
    std::vector<std::string_view> characters;
    // Empty text or a zero limit returns no characters.
    if (text.empty() || limit == 0) {
        return characters;
    }
    // Plain ASCII without line breaks splits byte by byte; "\r\n" is one character.
    const bool simple = std::ranges::none_of(
        text, [](char c) { return static_cast<unsigned char>(c) >= 0x80 || c == '\r'; });
    if (simple) {
        const size_t count = std::min(limit, text.size());
        characters.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            characters.push_back(text.substr(i, 1));
        }
        return characters;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status),
        &utext_close);
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // The one status is shared, so a failure in either opening the text or creating the iterator
    // lands here.
    if (U_FAILURE(status)) {
        // Without ICU's data every byte stands alone, which still bounds the work.
        for (size_t i = 0; i < std::min(limit, text.size()); ++i) {
            characters.push_back(text.substr(i, 1));
        }
        return characters;
    }
    iterator->setText(utext.get(), status);
    int32_t start = iterator->first();
    // The text is opened as UTF-8, so ICU's boundaries are byte offsets that slice text directly;
    // the loop ends at DONE or once limit characters are taken.
    for (int32_t end = iterator->next();
         end != icu::BreakIterator::DONE && characters.size() < limit;
         start = end, end = iterator->next()) {
        characters.push_back(
            text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
    }
    return characters;
}

}  // namespace korvane
