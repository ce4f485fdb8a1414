/*
 * Runs the widget's loads one at a time on a single worker thread. Each result comes back to the
 * object's thread through a queued call, where it is stored, the next reload is timed and
 * entryChanged is emitted. Requests that arrive during a load collapse into one follow-up load.
 * Reload timers that belong to an older load are recognized by a generation number.
 */
#include "KorvaneWidget/ShellActivityTimeline.h"

#include <algorithm>

#include "KorvaneKit/insights/Calendar.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneWidget/ShellActivityLoader.h"
#include "KorvaneWidget/WidgetIdentity.h"

namespace korvane {

ShellActivityTimeline::ShellActivityTimeline(Clock& clock, Loader loader, QObject* parent)
    : QObject(parent), clock_(clock), loader_(std::move(loader)) {}

ShellActivityTimeline::~ShellActivityTimeline() {
    // First no more notifications, then no more load: neither may reach a dead object.
    registration_.reset();
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
}

void ShellActivityTimeline::start() {
    beginLoad();
    scheduleWallClockCheck();
}

void ShellActivityTimeline::observeReloadNotifications() {
    try {
        // The callback only queues requestReload on this object's thread, so the coalescing flag
        // is read and written on that thread alone.
        registration_.emplace(widget::reloadNotificationName(), [this] {
            QMetaObject::invokeMethod(
                this, [this] { requestReload(); }, Qt::QueuedConnection);
        });
    } catch (const std::exception& error) {
        Logger(widget::identifier, widget::logCategory)
            .error("cannot watch for reload requests: {}", Public(error.what()));
    }
}

void ShellActivityTimeline::requestReload() {
    if (coalescingPending_) {
        return;
    }
    coalescingPending_ = true;
    clock_.schedule(coalescing, this, [this] {
        coalescingPending_ = false;
        beginLoad();
    });
}

void ShellActivityTimeline::beginLoad() {
    if (loading_) {
        loadAgain_ = true;
        return;
    }
    loading_ = true;
    if (worker_.joinable()) {
        worker_.join();  // it has ended: its result was delivered
    }
    const Date now(clock_.wallNow());
    // The worker gets a copy of the loader and a fixed `now`, so the entry and its reload date
    // describe the same moment. A stopped load posts nothing, and only the destructor requests a
    // stop.
    worker_ = std::jthread([this, now, loader = loader_](std::stop_token stop) {
        ShellActivityEntry entry = loader(now, stop);
        if (stop.stop_requested()) {
            return;
        }
        QMetaObject::invokeMethod(
            this,
            [this, entry = std::move(entry), now]() mutable { finishLoad(std::move(entry), now); },
            Qt::QueuedConnection);
    });
}

void ShellActivityTimeline::finishLoad(ShellActivityEntry entry, Date now) {
    loading_ = false;
    entry_ = std::move(entry);
    reloadDate_ = timelineReloadDate(now, Calendar::current());
    ++completedLoads_;
    // Each finished load bumps the generation, so a timer left by an older load finds another
    // number and does nothing. A timer that fires during a load is ignored too, because that load
    // sets its own timer.
    const uint64_t generation = ++reloadTimerGeneration_;
    const auto untilReload =
        std::chrono::ceil<std::chrono::milliseconds>(*reloadDate_ - Date(clock_.wallNow()));
    clock_.schedule(std::max(untilReload, std::chrono::milliseconds(0)), this, [this, generation] {
        if (generation == reloadTimerGeneration_ && !loading_) {
            beginLoad();
        }
    });
    emit entryChanged();
    // A request that came during this load is served now, after the fresh entry has already been
    // announced.
    if (loadAgain_) {
        loadAgain_ = false;
        beginLoad();
    }
}

void ShellActivityTimeline::scheduleWallClockCheck() {
    clock_.schedule(wallClockCheck, this, [this] {
        // Catches a reload date that passed while the timer was held back. Before the first load
        // reloadDate_ is empty, so nothing happens. Each check schedules the next one.
        if (!loading_ && reloadDate_ && Date(clock_.wallNow()) >= *reloadDate_) {
            beginLoad();
        }
        scheduleWallClockCheck();
    });
}

}  // namespace korvane
