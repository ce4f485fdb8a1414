#pragma once

#include <QPlainTextEdit>
#include <limits>
#include <map>
#include <vector>

#include "Korvane/shared/views/LinePieces.h"
#include "KorvaneQtSupport/ShownText.h"

namespace korvane {

// Read-only code in a fixed-width font, selectable with the mouse and the keyboard, wrapped
// between words and, where a word is longer than a line (a URL, a token), anywhere inside it.
// It asks for the height of its own text at the width it is given. Direction controls are
// written visibly ("<U+202E>") and each line reads left to right; a copy of a selection gives
// the text's own characters, line ends (CR LF, CR) included.
//
// The whole text is always there to read. The editor lays out only the pieces in sight, and a
// line of the text longer than a piece (a million characters in one word) is held as pieces
// that each start a new line: a layout shapes every character it is given, and wrapping one long
// word measures the rest of the word again for each line, so that a piece bounds what any
// scroll position costs. With a line cap (setMaximumLines) the area is at most that many lines
// high and scrolls to the rest.
class CodeTextArea : public QPlainTextEdit {
    Q_OBJECT

  public:
    // The most UTF-16 units of one piece of a line.
    static constexpr qsizetype pieceLength = line_pieces::pieceLength;

    explicit CodeTextArea(QWidget* parent = nullptr);

    // Replaces the shown text; the layout around asks for the new height.
    void showText(const QString& text);
    // Makes the area at most `lines` lines high; the rest of the text is scrolled to.
    void setMaximumLines(int lines);
    int maximumLines() const { return maximumLines_; }
    // The whole text given to showText(), as stored.
    const QString& fullText() const { return fullText_; }
    // The position in the shown text (direction controls written visibly, one character for
    // each line end) of a position of the editor's document, which breaks very long lines into
    // pieces.
    qsizetype shownPosition(qsizetype documentPosition) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

  private:
    bool isCapped() const { return maximumLines_ != std::numeric_limits<int>::max(); }
    struct Lines {
        int count = 0;     // at most the cap and one
        qreal height = 0;  // of the first lines, at most the cap, leading included
    };
    // The first lines of the text, one more than the cap at most, as the editor lays them out
    // at `textWidth`.
    Lines firstLines(qreal textWidth) const;
    qreal textWidth(int width) const;
    // Gives each block the editor has not laid out a line count near what its layout will
    // give, so that the scroll bar is about right before every piece was seen.
    void estimateLineCounts();
    void forgetHeight();

    QString fullText_;
    // The text as shown, before very long lines are broken into pieces.
    ShownText shown_;
    // The document positions of the line breaks put between pieces of one line, in order.
    std::vector<qsizetype> pieceBreaks_;
    int maximumLines_ = std::numeric_limits<int>::max();
    // Heights measured for widths since the text or font last changed, and whether the text
    // went on below the cap there: a layout asks for the height at several widths in turn.
    struct Measured {
        int height = 0;
        bool goesOn = false;
    };
    mutable std::map<int, Measured> measuredHeights_;
};

}  // namespace korvane
