#pragma once

#include <QObject>
#include <chrono>
#include <stop_token>

#include "Korvane/history/SearchViewModel.h"
#include "KorvaneQtSupport/Clock.h"

namespace korvane {

// Keeps the loaded history list current while the History page is shown: once a second it
// reads the database's data version and, when it differs from the one of the latest load,
// puts the newer rows in front of the list. A change of the window's active state checks at
// once. The next tick starts only after the previous read and load have ended, so reads
// never pile up behind a slow search. Nothing is read before the first search has completed.
// Lives on the GUI thread as long as the page; the model outlives it.
class HistoryDataWatch : public QObject {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds interval{1000};

    // Starts ticking.
    HistoryDataWatch(SearchViewModel& model, Clock& clock, QObject* parent = nullptr);
    ~HistoryDataWatch() override;

    // The window became active or inactive (not its first showing).
    void activationChanged();
    // Calls activationChanged() on every activation change of `window` from now on.
    void observeActivation(QObject* window);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void scheduleTick();
    void tick();

    SearchViewModel& model_;
    Clock& clock_;
    std::stop_source stop_;
};

}  // namespace korvane
