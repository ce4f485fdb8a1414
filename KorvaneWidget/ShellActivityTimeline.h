#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <thread>

#include "KorvaneKit/platform/Notify.h"
#include "KorvaneKit/support/Date.h"
#include "KorvaneQtSupport/Clock.h"
#include "KorvaneWidget/ShellActivityEntry.h"

namespace korvane {

// Keeps the widget's entry current: loads it at start, at its reload date and on request,
// always off the GUI thread, and announces each new entry. A monotonic timer drifts from the
// wall clock over a suspend or a clock change, so the wall clock is also compared with the
// reload date once a minute: a new day starts from zero just after midnight, also after a
// suspended night. QtCore only.
class ShellActivityTimeline : public QObject {
    Q_OBJECT

  public:
    // Builds the entry for a moment; runs on a worker thread and must not throw.
    using Loader = std::function<ShellActivityEntry(Date now, std::stop_token)>;

    // How often the wall clock is compared with the reload date.
    static constexpr std::chrono::milliseconds wallClockCheck = std::chrono::minutes(1);
    // Reload requests within this time after the first make one reload.
    static constexpr std::chrono::milliseconds coalescing = std::chrono::milliseconds(300);

    ShellActivityTimeline(Clock& clock, Loader loader, QObject* parent = nullptr);
    // Stops a running load and waits for it to end.
    ~ShellActivityTimeline() override;

    // The first load and the minute checks. Call once.
    void start();
    // Reloads on every post of the application's reload notification (coalesced). A failure to
    // watch is logged; the widget then reloads on its schedule only.
    void observeReloadNotifications();
    // A reload request: coalesced with others that follow within `coalescing`, and with a load
    // already running (one more load follows it).
    void requestReload();

    // The latest entry; none before the first load ends.
    const std::optional<ShellActivityEntry>& entry() const { return entry_; }
    // When the latest entry is due to be replaced.
    const std::optional<Date>& reloadDate() const { return reloadDate_; }
    // Loads finished so far.
    int completedLoads() const { return completedLoads_; }

  signals:
    // A new entry replaced the previous one.
    void entryChanged();

  private:
    void beginLoad();
    void finishLoad(ShellActivityEntry entry, Date now);
    void scheduleWallClockCheck();

    Clock& clock_;
    Loader loader_;
    std::optional<ShellActivityEntry> entry_;
    std::optional<Date> reloadDate_;
    int completedLoads_ = 0;
    bool loading_ = false;
    bool loadAgain_ = false;
    bool coalescingPending_ = false;
    uint64_t reloadTimerGeneration_ = 0;
    std::optional<notify::Registration> registration_;
    std::jthread worker_;
};

}  // namespace korvane
