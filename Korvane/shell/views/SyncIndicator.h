#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include "Korvane/shell/WindowModel.h"

namespace korvane {

// The toolbar's sync indicator: a small indeterminate busy bar while the window model sees
// upload or download activity, "Sync is not set up" while sync is on without a store, "Sync has
// stopped" while sync cannot go on, nothing otherwise; its tooltip tells how much is uploaded,
// how to name a store, or why sync stopped.
class SyncIndicator : public QWidget {
    Q_OBJECT

  public:
    explicit SyncIndicator(WindowModel& model, QWidget* parent = nullptr);

    QProgressBar* busyIndicator() const { return busy_; }
    QLabel* notSetUpNotice() const { return notSetUp_; }
    QLabel* stoppedNotice() const { return stopped_; }

  private:
    // The item keeps its place in the toolbar while empty.
    static constexpr int emptyWidth = 56;

    void present();

    WindowModel& model_;
    QProgressBar* busy_;
    QLabel* notSetUp_;
    QLabel* stopped_;
};

}  // namespace korvane
