#pragma once

#include <QMetaObject>
#include <functional>

#include "Korvane/shell/views/ApplicationWindows.h"
#include "Korvane/support/TerminationSignals.h"

namespace korvane {

// Logout, a closed terminal or Ctrl+C as the running application takes them: before its
// windows are there, `beforeWindows` runs; once they are, a signal quits them as Quit does
// (notebook changes saved first, a warning when they cannot be), and a quit the user cancelled
// watches the signals again, so that a second logout warns again instead of ending the
// program with the changes lost.
class QuitSignals {
  public:
    // Throws what TerminationSignals throws.
    explicit QuitSignals(std::function<void()> beforeWindows);
    ~QuitSignals();

    // From now on the signals quit `windows`, until detach() or the windows go.
    void attach(ApplicationWindows& windows);
    // The windows go: a signal runs `beforeWindows` again.
    void detach();

    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

  private:
    void received();

    std::function<void()> beforeWindows_;
    ApplicationWindows* windows_ = nullptr;
    QMetaObject::Connection cancelled_;
    QMetaObject::Connection gone_;
    // Last: its handler calls into the members above.
    TerminationSignals signals_;
};

}  // namespace korvane
