#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Korvane/insights/InsightsQueryPort.h"
#include "KorvaneKit/insights/Calendar.h"
#include "KorvaneKit/insights/InsightsPeriod.h"
#include "KorvaneKit/insights/InsightsSnapshot.h"
#include "KorvaneQtSupport/Clock.h"

namespace korvane {

// The statistics of every period that has been loaded, one snapshot each, and the years that
// hold history. One store per process, on the GUI thread; every statistics page reads it.
//
// A load runs the card statements of its period through the query port, summary and activity
// first, and publishes each card as its statement returns (hosts and shells together); a
// card whose statement fails keeps its previous value, else takes an empty one and the
// snapshot's failures say why, and is logged "insights query failed: …" (cancellations are
// not). computedAt is written last, with the time of that last write.
class InsightsStore final : public QObject {
    Q_OBJECT

  public:
    using Completion = std::function<void()>;

    // `port` and `clock` are owned by the caller and outlive the store. `calendar` gives the
    // user's calendar at the start of each load.
    InsightsStore(InsightsQueryPort& port, Clock& clock,
                  std::function<Calendar()> calendar = &Calendar::current,
                  QObject* parent = nullptr);
    // Interrupts the running statements; their results are dropped and the completions of
    // unfinished loads are never called.
    ~InsightsStore() override;

    // The snapshot of `period`, none before its first load published a card.
    std::optional<InsightsSnapshot> snapshot(const InsightsPeriod& period) const;
    // Whether a load of `period` is running.
    bool isRefreshing(const InsightsPeriod& period) const;
    // The years that hold history, newest first.
    const std::vector<int64_t>& years() const { return years_; }

    // Calls `done` at once when the period's snapshot was computed less than `maxAgeSeconds`
    // ago (a computedAt in the future counts as fresh); otherwise loads it and calls `done`
    // when the load has finished.
    void refresh(const InsightsPeriod& period, double maxAgeSeconds, Completion done = {});
    // Computes the period's snapshot anew, or joins the load of the period that runs; `done`
    // is called when that load has finished.
    void load(const InsightsPeriod& period, Completion done = {});
    // Recomputes the years in `calendar`, or joins the years computation that runs.
    void loadYears(const Calendar& calendar, Completion done = {});
    // History was deleted: the snapshots may show deleted commands (the failing and slow
    // ones, the corrections), so every one keeps only its figures (summary, activity, exit
    // codes) and loses its computedAt (announced as changed), and the next refresh computes
    // its period anew; the page shows the old figures meanwhile rather than nothing. A load
    // that runs may have read the deleted rows: when it ends it starts over, and its callers
    // are told once the new one has finished.
    void forgetSnapshots();

  signals:
    // The snapshot of the period with this raw value changed.
    void snapshotChanged(const QString& period);
    // A load started or ended.
    void refreshingChanged();
    // The years list changed (an equal list is not announced).
    void yearsChanged();

  private:
    struct Load;
    struct YearsTask;

    void startQueries(const InsightsPeriod& period);
    void publish(const InsightsPeriod& period, const InsightsSnapshot& snapshot);
    void cardReturned(const InsightsPeriod& period, int step, InsightsQueryPort::Outcome outcome);
    void finishLoad(const InsightsPeriod& period);
    void probeYear(std::shared_ptr<YearsTask> task);
    void finishYears(std::shared_ptr<YearsTask> task);
    // None for a statement that gave its card's value; else why not (empty when it was
    // stopped or gave nothing), logged.
    static std::optional<std::string> failureOf(const InsightsQueryPort::Outcome& outcome);

    InsightsQueryPort& port_;
    Clock& clock_;
    std::function<Calendar()> calendar_;
    std::stop_source stop_;
    std::unordered_map<InsightsPeriod, InsightsSnapshot> snapshots_;
    std::unordered_set<InsightsPeriod> refreshing_;
    std::unordered_map<InsightsPeriod, std::shared_ptr<Load>> tasks_;
    std::shared_ptr<YearsTask> yearsTask_;
    std::vector<int64_t> years_;
};

}  // namespace korvane
