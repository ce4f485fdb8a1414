#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QToolButton>

namespace korvane {

// A self-drawn search field for the search sheets: a magnifying glass, a frameless line edit
// with the prompt, and a clear button shown only while there is text (it never takes the
// focus), inside a rounded border of the palette's Highlight on its Button colour.
class SearchBar : public QFrame {
    Q_OBJECT

  public:
    static constexpr int minimumBarWidth = 300;

    explicit SearchBar(const QString& prompt, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return edit_; }
    QToolButton* clearButton() const { return clear_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QLineEdit* edit_;
    QToolButton* clear_;
};

}  // namespace korvane
