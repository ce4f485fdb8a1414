/*
 * Turns each line-break, tab and form-feed character of a text into one space, so that the text
 * draws on one line.
 */
#include "Korvane/shared/OneLineText.h"

namespace korvane {

QString oneLineText(const QString& text) {
    QString line = text;
    // A CRLF pair is replaced first, so that it gives one space and not two.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& character : line) {
        switch (character.unicode()) {
            case '\n':
            case '\r':
            case '\t':
            case '\v':
            case '\f':
            case 0x85:
            case 0x2028:
            case 0x2029:
                character = QLatin1Char(' ');
                break;
            default:
                break;
        }
    }
    return line;
}

}  // namespace korvane
