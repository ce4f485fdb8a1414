#pragma once

#include <QString>

namespace korvane {

// What a tool tip shows on a 768 pixels high screen at the default font.
inline constexpr int defaultToolTipLines = 36;

// A tool tip that shows `text` exactly as written, whatever it holds. Qt reads a tool tip as
// rich text only when it looks like markup (Qt::mightBeRichText) and shows it as it is
// otherwise, so escaping alone is wrong both ways: "R&D" escaped shows "R&amp;D". The escaped
// text is wrapped in a paragraph, which Qt always reads as rich text, that keeps its spaces
// and line breaks. A word too long for a line gets places where it may break, so that the
// tool tip wraps within the screen. An empty text gives no tool tip.
//
// A text taller than `mostLines` lines (each line counted as the lines it wraps to at the
// fewest characters a tool tip's line holds) shows its beginning, from its first line, and
// ends in "…": a tool tip taller than the screen would start above its top edge. The default
// fits the smallest screen the programs support; a view that knows its screen passes what fits
// there (toolTipLinesFor).
QString plainToolTip(const QString& text, int mostLines = defaultToolTipLines);

// The lines a tool tip of `lineSpacing` pixels a line may have on a screen `screenHeight`
// pixels high.
int toolTipLinesFor(int screenHeight, int lineSpacing);

}  // namespace korvane
