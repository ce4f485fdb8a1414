#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <filesystem>
#include <optional>

#include "Korvane/shell/ApplicationModel.h"
#include "Korvane/shell/ApplicationNotebooks.h"
#include "Korvane/shell/WindowStartup.h"
#include "Korvane/shell/views/MainWindow.h"
#include "Korvane/support/UserDefaults.h"
#include "bench/gui/LongestStall.h"

namespace korvane::bench {

// The main window over the notebook store `store` as a user finds it: the store loaded, the
// window shown and active at 1200 × 800 (so that its fields get the focus, and typing its undo
// coalescing, as with a user), and its first history counts come and gone before anything is
// timed. Needs a QApplication.
class NotebooksBenchWindow {
  public:
    NotebooksBenchWindow(const char* program, const std::filesystem::path& store)
        : notebooks_(store) {
        while (!notebooks_.isLoaded()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        UserDefaults::standard().setValue(WindowStartup::firstTimeOpeningKey, false);
        window_.emplace(model_.dataService(), notebooks_, UserDefaults::standard(), nullptr);
        window_->startup().setLoginItemSwitch([](bool) {});
        window_->resize(1200, 800);
        window_->show();
        QApplication::setActiveWindow(&*window_);
        longestStall(
            program, [this] { return window_->model().totalHistoryCount().has_value(); }, 30'000);
    }

    ApplicationNotebooks& notebooks() { return notebooks_; }
    MainWindow& window() { return *window_; }

  private:
    ApplicationModel model_;
    ApplicationNotebooks notebooks_;
    std::optional<MainWindow> window_;
};

}  // namespace korvane::bench
