#include "Korvane/shared/TextBeginning.h"

#include <algorithm>

namespace korvane {

TextBeginning TextBeginning::of(std::string_view text, qsizetype most) {
    // A character of UTF-8 takes at most three bytes for each of its UTF-16 units: the whole
    // characters of the first 3 × `most` + 1 bytes hold more than `most` units, of which the
    // text's own cut below keeps exactly those that any other cut of the same text keeps.
    const size_t wanted = static_cast<size_t>(std::max<qsizetype>(0, most)) * 3 + 1;
    size_t bytes = std::min(text.size(), wanted + 3);
    // Back to the start of a character: never a continuation byte (10xxxxxx) first after the
    // cut.
    for (int step = 0; step < 3 && bytes > 0 && bytes < text.size() &&
                       (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80;
         ++step) {
        --bytes;
    }
    TextBeginning beginning =
        of(QString::fromUtf8(text.data(), static_cast<qsizetype>(bytes)), most);
    beginning.goesOn = beginning.goesOn || bytes < text.size();
    return beginning;
}

TextBeginning TextBeginning::of(const QString& text, qsizetype most) {
    most = std::max<qsizetype>(0, most);
    if (text.size() <= most) {
        return {text, false};
    }
    qsizetype length = most;
    // A pair's first half stays with its second.
    if (length > 0 && text[length - 1].isHighSurrogate()) {
        --length;
    }
    return {text.left(length), true};
}

}  // namespace korvane
