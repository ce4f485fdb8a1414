#pragma once

#include <QLabel>

namespace korvane {

// A one-line plain-text label that shortens its text with "…" to the width it is given
// instead of cutting it off: in the middle for commands, at the head for paths, at the end
// for other texts. text() stays the whole text; the size hint asks for all of it on one line
// (a text of several lines is drawn on one, its line breaks and tabs as spaces), and the
// minimum is a few characters.
class ElidedLabel : public QLabel {
    Q_OBJECT

  public:
    ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent = nullptr);

    // The text as drawn at the current width: on one line, elided to fit.
    QString shownText() const;
    // `text` with every line break and tab turned into one space.
    static QString oneLine(const QString& text);
    // A command or a path: painted left to right with its right-to-left words isolated.
    void setLeftToRightText(bool leftToRight);
    // The text handed to the painter: shownText(), isolated when the label holds a command or
    // a path.
    QString paintedText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Qt::TextElideMode mode_;
    bool leftToRight_ = false;
};

}  // namespace korvane
