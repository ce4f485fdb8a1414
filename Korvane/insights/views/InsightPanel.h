#pragma once

#include <QColor>
#include <QFrame>

namespace korvane {

// The rounded panel behind every tile and card: radius 10, the palette's faint fill, and a
// separator-coloured outline at 80 % opacity.
class InsightPanel : public QFrame {
    Q_OBJECT

  public:
    static constexpr int radius = 10;
    static constexpr int inset = 12;

    explicit InsightPanel(QWidget* parent = nullptr);

    // The colours of a named role ("failure", "success", "warning", "yellow", "accent",
    // "indigo", "purple", "teal", "gray", "secondary", the system colours "red", "orange",
    // "green", "mint", "cyan", "blue", "pink", "brown", …) in the
    // widget's palette, with `opacity` applied.
    static QColor roleColor(const QWidget& widget, const QString& role, double opacity = 1.0);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace korvane
