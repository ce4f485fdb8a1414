#pragma once

#include <QString>
#include <string_view>

#include "Korvane/shared/TextBeginning.h"

namespace korvane {

// The beginning of a stored text that a row of at most `lines` lines shows, with its direction
// controls written visibly ("<U+202E>") and "…" after it where the text goes on. A row that
// keeps, elides and lays out only this costs what its lines cost, whatever the text's length,
// and a row cut short here still ends in "…" when it is elided no further.
QString shownBeginning(const QString& stored, int lines);
// The same of a text stored as UTF-8, of which only the beginning is converted.
QString shownBeginning(std::string_view stored, int lines);
// `beginning` as it is shown: direction controls written visibly, "…" where the text goes on.
QString shownBeginning(const TextBeginning& beginning);
// The start and the end of a stored text that one line elided in the middle shows: at most
// `lines` lines' worth of each, "…" between them where the middle is left out, direction controls
// written visibly. The label that elides this further costs what its line costs.
QString shownEnds(const QString& stored, int lines);
// The stored characters of the same beginning, "…" where the text goes on: what a row of at
// most `lines` lines is read aloud as.
QString spokenBeginning(std::string_view stored, int lines);
QString spokenBeginning(const QString& stored, int lines);

}  // namespace korvane
