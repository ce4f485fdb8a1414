#pragma once

#include <QString>

namespace korvane {

// The last boundary of user-perceived characters (extended grapheme clusters: a letter and its
// marks, a family or a flag of several code points) at or before `position` of `text`, and
// after `earliest`. Only the characters near `position` are examined, so that the cost is the
// same wherever in a text of a million characters it is asked. Where no boundary lies in that
// stretch (one cluster longer than it), `position` itself, moved off the middle of a surrogate
// pair.
qsizetype graphemeBoundaryBefore(const QString& text, qsizetype position, qsizetype earliest = 0);

}  // namespace korvane
