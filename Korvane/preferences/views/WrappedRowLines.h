#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace korvane {

// `text` broken into at most `maximum` (at least 2) lines of `width` in `font`, at word
// boundaries where it can and anywhere else, its line breaks kept; the last line holds the rest
// of the text on one line, elided at its end with "…" where it does not fit. Only about what the
// lines show is laid out, whatever the text's length: a layout shapes every character it is
// given, and Qt decodes a colour emoji's picture each time it shapes one.
QStringList wrappedRowLines(const QString& text, const QFont& font, int width, int maximum);

}  // namespace korvane
