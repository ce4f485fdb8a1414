#pragma once

#include <QProgressBar>
#include <QWidget>

#include "Korvane/shell/WindowModel.h"

namespace korvane {

// The toolbar's sync indicator: a small indeterminate busy bar while the window model sees
// upload or download activity, nothing otherwise; its tooltip tells how much is uploaded.
class SyncIndicator : public QWidget {
    Q_OBJECT

  public:
    explicit SyncIndicator(WindowModel& model, QWidget* parent = nullptr);

    QProgressBar* busyIndicator() const { return busy_; }

  private:
    void present();

    WindowModel& model_;
    QProgressBar* busy_;
};

}  // namespace korvane
