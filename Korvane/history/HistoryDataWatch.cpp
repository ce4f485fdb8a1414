/*
 * Polls the history's data version on a clock and, when it changed, asks the model to load the
 * newer rows. An activation change of an observed window makes the model check at once. A tick
 * schedules the next one only after its read, and any load, has finished, so at most one read is
 * in flight. Each read gets the stop token, which the destructor signals.
 */
#include "Korvane/history/HistoryDataWatch.h"

#include <QEvent>
#include <QPointer>

namespace korvane {

HistoryDataWatch::HistoryDataWatch(SearchViewModel& model, Clock& clock, QObject* parent)
    : QObject(parent), model_(model), clock_(clock) {
    scheduleTick();
}

HistoryDataWatch::~HistoryDataWatch() {
    stop_.request_stop();
}

void HistoryDataWatch::activationChanged() {
    model_.refreshIfDataChanged();
}

void HistoryDataWatch::observeActivation(QObject* window) {
    window->installEventFilter(this);
}

bool HistoryDataWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        activationChanged();
    }
    // The event always goes on to the watched object; the filter never consumes it.
    return QObject::eventFilter(watched, event);
}

void HistoryDataWatch::scheduleTick() {
    clock_.schedule(interval, this, [this] { tick(); });
}

void HistoryDataWatch::tick() {
    // Before the first load there is nothing to compare against, so the tick only reschedules
    // itself.
    if (!model_.isLoaded()) {
        scheduleTick();
        return;
    }
    model_.store().dataVersion(this, stop_.get_token(), [this](JobResult<int64_t> result) {
        if (!result.ok() || model_.lastSeenDataVersion() == *result.value) {
            scheduleTick();  // a failed read is tried again at the next tick
            return;
        }
        // Stored before the load, so that an activation check during it finds nothing new.
        model_.setLastSeenDataVersion(*result.value);
        // The load can end after the watch is gone; the QPointer then turns the reschedule into a
        // no-op.
        const QPointer<HistoryDataWatch> self(this);
        model_.loadNewer([self] {
            if (self) {
                self->scheduleTick();
            }
        });
    });
}

}  // namespace korvane
