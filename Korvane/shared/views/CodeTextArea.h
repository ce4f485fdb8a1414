#pragma once

#include <QPlainTextEdit>
#include <limits>
#include <map>

#include "Korvane/shared/VisibleText.h"

namespace korvane {

// Read-only code in a fixed-width font, selectable with the mouse and the keyboard, wrapped
// between words and, where a word is longer than a line (a URL, a token), anywhere inside it.
// It asks for the height of its own text at the width it is given. Direction controls are
// written visibly ("<U+202E>"); a copy of a selection gives the text's own characters.
//
// With a line cap (setMaximumLines) it wraps anywhere, as the History row does, and shows at
// most that many lines, the last one ending in "…" where the text goes on; only those lines
// are ever laid out, so that a command of a million characters costs what ten lines cost.
class CodeTextArea : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit CodeTextArea(QWidget* parent = nullptr);

    // Replaces the shown text; the layout around asks for the new height.
    void showText(const QString& text);
    // Shows at most `lines` lines of the text, wrapped anywhere; the rest is not shown.
    void setMaximumLines(int lines);
    int maximumLines() const { return maximumLines_; }
    // The whole text given to showText(), as stored.
    const QString& fullText() const { return fullText_; }
    // The lines are cut: the text goes on beyond the last shown line.
    bool isCut() const { return cut_; }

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
    // The height of the first lines of the text, at most `maximumLines_` of them, laid out as
    // the editor lays them out at `textWidth`.
    int textHeight(qreal textWidth) const;
    // The text as at most `maximumLines_` lines of `textWidth` show it.
    struct Capped {
        QString text;          // the shown beginning, and "…" when cut
        qsizetype length = 0;  // the characters of the whole text shown
        bool cut = false;
        qreal height = 0;  // the lines' heights, leading included
    };
    // Made once for each width until the text or the font changes: the layout asks for the
    // height at a width, and the editor then shows the text at that same width.
    Capped capped(qreal textWidth) const;
    Capped cutToLines(qreal textWidth) const;
    qreal textWidth(int width) const;
    // Puts the text the editor shows at its present width in place.
    void showCappedText();
    void forgetHeight();

    // Makes the shown text of fullText_: with a line cap only its beginning that the lines can
    // show, so that neither the conversion nor any layout for a width goes through the rest.
    void prepareText();

    QString fullText_;
    VisibleText visible_;
    // visible_'s text with line separators for the layout, and whether fullText_ goes on after
    // the beginning that visible_ holds.
    QString laidOutText_;
    bool goesOn_ = false;
    int maximumLines_ = std::numeric_limits<int>::max();
    // The capped text in the editor: its length without the "…", and whether it was cut.
    qsizetype shownLength_ = 0;
    bool cut_ = false;
    // Heights measured for widths since the text or font last changed: a layout asks for the
    // height at several widths in turn.
    mutable std::map<int, int> measuredHeights_;
    mutable std::map<qreal, Capped> cappedByWidth_;
};

}  // namespace korvane
