#pragma once

#include <QString>
#include <QStringView>
#include <vector>

namespace korvane {

// The last boundary of user-perceived characters (extended grapheme clusters: a letter and its
// marks, a family or a flag of several code points) at or before `position` of `text`, and
// after `earliest`. Only the characters near `position` are examined, so that the cost is the
// same wherever in a text of a million characters it is asked. Where no boundary lies in that
// stretch (one cluster longer than it), `position` itself, moved off the middle of a surrogate
// pair.
qsizetype graphemeBoundaryBefore(const QString& text, qsizetype position, qsizetype earliest = 0);

// Every boundary of user-perceived characters of `text`, 0 and its length included, in order.
// Reads all of `text`: for a name, a hint, a stretch, never a whole command.
std::vector<qsizetype> graphemeBoundaries(QStringView text);

// Both follow every rule of extended grapheme clusters (ICU's), two regional indicators to a
// flag included: Qt's QTextBoundaryFinder can break inside a flag that follows a family.

}  // namespace korvane
