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
    // Gives `row` a ring that follows its focus and its size.
    static FocusRing* attach(QWidget& row);

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit FocusRing(QWidget& row);

    QWidget& row_;
};

}  // namespace korvane
