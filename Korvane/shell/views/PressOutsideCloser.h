#pragma once

#include <QObject>
#include <QWidget>

namespace korvane {

// Closes a floating window that holds no mouse grab, as a popup would close: when the mouse
// is pressed anywhere outside it, or the window of `anchor` (the control it floats under)
// moves or changes size. Unlike a popup's, the press still reaches what it was aimed at.
// Installed on the application while `floating` is shown; both must outlive it.
class PressOutsideCloser final : public QObject {
  public:
    PressOutsideCloser(QWidget& floating, QWidget& anchor);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget& floating_;
    QWidget& anchor_;
};

}  // namespace korvane
