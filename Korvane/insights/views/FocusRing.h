#pragma once

#include <QWidget>

namespace korvane {

// Shows that a row of a statistics card has the keyboard focus: a ring in the palette's
// highlight colour over the row's edge, drawn above the row's own children (which fill the
// row and would hide anything the row paints itself). Made by `FocusRing::attach`, owned by
// the row, shown only while the row has the focus.
class FocusRing final : public QWidget {
    Q_OBJECT

  public:
    // The ring's line, and the room it takes inside the row's edge, which the row's content
    // keeps clear of.
    static constexpr int stroke = 2;
    static constexpr int margin = 3;

    // Gives `row` a ring that follows its focus and its size, and the room for it around its
    // content.
    static FocusRing* attach(QWidget& row);

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit FocusRing(QWidget& row);

    QWidget& row_;
};

}  // namespace korvane
