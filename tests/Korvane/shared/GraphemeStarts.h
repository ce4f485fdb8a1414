#pragma once

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <QString>
#include <memory>
#include <vector>

namespace korvane::testing {

// For each position of `text` (0 to its length), whether a user-perceived character starts
// there, as ICU's character iterator finds them: every rule of extended grapheme clusters, two
// regional indicators to a flag included (Qt's QTextBoundaryFinder breaks between them).
inline std::vector<bool> graphemeStarts(const QString& text) {
    std::vector<bool> starts(static_cast<size_t>(text.size()) + 1, false);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText utf16 = UTEXT_INITIALIZER;
    utext_openUChars(&utf16, reinterpret_cast<const UChar*>(text.constData()), text.size(),
                     &status);
    iterator->setText(&utf16, status);
    for (int32_t at = iterator->first(); at != icu::BreakIterator::DONE; at = iterator->next()) {
        starts[static_cast<size_t>(at)] = true;
    }
    utext_close(&utf16);
    return starts;
}

}  // namespace korvane::testing
