#pragma once

#include <QLineEdit>

namespace korvane {

// The notebook's name over its rows, edited in place. A name wider than the field shows its
// start ending in "…" while the field is not being typed in (the whole name in the tool tip),
// rather than a cut at the buttons beside it; typing shows the name as it is.
class NotebookTitleField : public QLineEdit {
    Q_OBJECT

  public:
    explicit NotebookTitleField(QWidget* parent = nullptr);

    // The text drawn while the field is not being typed in: the name on one line, elided to
    // the field's width.
    QString shownText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void showToolTip();
};

}  // namespace korvane
