#pragma once

#include <QPlainTextEdit>
#include <limits>

namespace korvane {

// Read-only code in a fixed-width font, selectable with the mouse and the keyboard, wrapped
// between words and, where a word is longer than a line (a URL, a token), anywhere inside it.
// It asks for the height of its own text at the width it is given, up to `maximumLines` lines;
// beyond that it scrolls. The height follows every new text.
class CodeTextArea : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit CodeTextArea(QWidget* parent = nullptr);

    // Replaces the shown text; the layout around asks for the new height.
    void showText(const QString& text);
    // Shows at most `lines` lines at once, the rest scrolled to.
    void setMaximumLines(int lines);
    int maximumLines() const { return maximumLines_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    // The height of the first lines of the text, at most `maximumLines_` of them, laid out as
    // the editor lays them out at `textWidth`.
    int textHeight(qreal textWidth) const;
    void forgetHeight();

    int maximumLines_ = std::numeric_limits<int>::max();
    mutable int measuredWidth_ = -1;
    mutable int measuredHeight_ = 0;
};

}  // namespace korvane
