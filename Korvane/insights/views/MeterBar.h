#pragma once

#include <QWidget>

namespace korvane {

// A thin proportion bar: a faint 4-pixel track across the offered width, and over it a
// tinted bar of the track's width times the fraction (limited to 0…1), never narrower than
// 3 pixels, also for 0, negative or NaN fractions.
class MeterBar : public QWidget {
    Q_OBJECT

  public:
    static constexpr int height = 4;
    static constexpr double minimumFill = 3;

    explicit MeterBar(double fraction, const QString& tintRole, QWidget* parent = nullptr);

    void setFraction(double fraction);
    double fraction() const { return fraction_; }
    // The filled width on a track of `trackWidth`.
    static double filledWidth(double trackWidth, double fraction);

    QSize sizeHint() const override { return {60, height}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double fraction_;
    QString tintRole_;
};

}  // namespace korvane
