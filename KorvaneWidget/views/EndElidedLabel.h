#pragma once

#include <QLabel>

namespace korvane {

// A one-line plain-text label that ends its text in "…" where its width runs out instead of
// cutting it off; text() stays the whole text, which the tooltip shows too.
class EndElidedLabel final : public QLabel {
    Q_OBJECT

  public:
    explicit EndElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    // The text as drawn at the current width.
    QString shownText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace korvane
