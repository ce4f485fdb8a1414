#pragma once

#include <QStaticText>
#include <QString>
#include <QStringList>
#include <functional>
#include <unordered_map>
#include <vector>

class QFont;
class QPainter;
class QRect;

namespace korvane {

// The lines of a list's rows, cut to their width and laid out once for drawing, kept by the
// text, the width and the font they were made for. Qt lays out a colour emoji anew on every
// layout, decoding its picture each time (its font engine keeps no glyph of a colour bitmap
// font), so rows that cut and drew their text on every paint paid that for every row at every
// scroll step; a row is now laid out when first shown, and rows that show one text (the runs
// of one command) share its lines.
class PreparedRowText {
  public:
    // The lines that `cut` makes of `text` for a row `width` wide in `font`, laid out for
    // drawing in that font; `cut` runs only the first time. `kind` tells apart two ways of
    // cutting one text (a command elided at its end, a directory in its middle).
    const std::vector<QStaticText>& lines(const QString& text, int width, const QFont& font,
                                          int kind, const std::function<QStringList()>& cut);

  private:
    // Rows that go out of use (another width, a text scrolled past long ago) are let go all
    // at once when this many are kept; what is in sight is laid out again at the next paint.
    static constexpr size_t mostKept = 512;
    std::unordered_map<QString, std::vector<QStaticText>> kept_;
};

// Draws `line` at the left of `box`, centred in its height as QPainter::drawText() centres a
// line, in the painter's font (the one it was laid out in).
void drawPreparedLine(QPainter& painter, const QRect& box, const QStaticText& line);

}  // namespace korvane
