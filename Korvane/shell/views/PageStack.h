#pragma once

#include <QStackedWidget>

namespace korvane {

// The main window's page column: one page at a time, as narrow as the page it shows allows
// and never narrower than `floorWidth`. The window's minimum follows it, so a page that
// needs more room (a pane opening) widens the window instead of overlapping its panes, and
// a page shown later is not held to the needs of one shown before.
class PageStack : public QStackedWidget {
    Q_OBJECT

  public:
    explicit PageStack(int floorWidth, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

  private:
    int floorWidth_;
};

}  // namespace korvane
