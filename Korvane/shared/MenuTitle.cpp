/*
 * Decodes a UTF-8 name and escapes the characters that a menu entry would interpret instead of
 * showing.
 */
#include "Korvane/shared/MenuTitle.h"

namespace korvane {

QString menuTitle(std::string_view name) {
    QString title = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    title.replace(QLatin1Char('&'), QStringLiteral("&&"));
    title.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return title;
}

}  // namespace korvane
