#pragma once

#include <QStringList>
#include <QWidget>
#include <vector>

#include "KorvaneWidget/ShellActivityEntry.h"

namespace korvane {

// The bars of the last days: per day, the succeeded runs in blue, the failed and interrupted
// ones in orange stacked on top and the runs without an exit code in grey above them, and the
// day's narrow weekday letter below. No vertical axis.
class ShellActivityChart : public QWidget {
    Q_OBJECT

  public:
    explicit ShellActivityChart(QWidget* parent = nullptr);

    // `letters` holds one label per day, in the same order.
    void setDays(std::vector<ShellActivityEntry::Day> days, QStringList letters);

    const std::vector<ShellActivityEntry::Day>& days() const { return days_; }
    const QStringList& letters() const { return letters_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<ShellActivityEntry::Day> days_;
    QStringList letters_;
};

}  // namespace korvane
