#pragma once

#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QStackedWidget>

#include "Korvane/shell/WindowModel.h"

namespace korvane {

// A main window: the sidebar (History, Statistics) beside the page of its selection. It owns
// its WindowModel and starts the model's background work when it is first shown.
class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    MainWindow(ServiceThread& dataService, UserDefaults& defaults, TipsStore* tips,
               Clock& clock = Clock::system(), QWidget* parent = nullptr);

    WindowModel& model() { return model_; }
    QListWidget* sidebar() const { return sidebar_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void showSelection();
    void showCount();

    WindowModel model_;
    QListWidget* sidebar_;
    QStackedWidget* pages_;
    QLabel* historyPage_;
    QLabel* statisticsPage_;
};

}  // namespace korvane
