/*
 * Keeps one statistics snapshot for each dashboard period, loads it card by card through an
 * InsightsQueryPort, and also finds which calendar years have history. load() registers a Load in
 * tasks_; startQueries() then sends one statement per card in loadOrder. Each reply comes back on
 * the GUI thread into cardReturned(), which merges the card into a copy of the period's snapshot
 * and publishes it. When no statements remain, finishLoad() stamps computedAt and calls the
 * waiting completions. forgetSnapshots() removes names and places from every snapshot and makes
 * running loads start over. loadYears() reads the first and last timestamps, then probes each year
 * in that range, one query at a time, from the newest down.
 */
#include "Korvane/insights/InsightsStore.h"

#include <QPointer>
#include <array>
#include <cmath>
#include <utility>

#include "Korvane/support/JobThread.h"
#include "KorvaneKit/insights/InsightsCardReader.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/storage/ApplicationError.h"

namespace korvane {
namespace {

// The cards in the order a load starts them: what the dashboard shows first comes first.
constexpr std::array<InsightsCard, 12> loadOrder = {
    InsightsCard::summary,       InsightsCard::hourSlots,  InsightsCard::exitCodes,
    InsightsCard::programDays,   InsightsCard::mostFailed, InsightsCard::corrections,
    InsightsCard::timeByProgram, InsightsCard::slowest,    InsightsCard::topDirectories,
    InsightsCard::hosts,         InsightsCard::shells,     InsightsCard::newTools,
};

// Rows with a timestamp of zero or below are left out of the bounds.
const char* const yearBoundsSql =
    "SELECT MIN(timestamp), MAX(timestamp) FROM history WHERE timestamp > 0";
// The probe matches the half-open range [start, end) and stops at the first row it finds, so it
// only tells whether the year has any row.
const char* const yearProbeSql =
    "SELECT 1 FROM history WHERE timestamp >= ? AND timestamp < ? LIMIT 1";
// If the last year is more than 199 years after the first, no probes are sent and the year list
// stays as it was.
constexpr int64_t maximumYearSpan = 199;

// The time since the epoch is converted to seconds as a double before the Date is built.
Date toDate(Clock::WallTime time) {
    return Date(std::chrono::duration<double>(time.time_since_epoch()));
}

// Copies `card`'s member from `from` to `to`.
void copyCard(InsightsCard card, const InsightsSnapshot& from, InsightsSnapshot& to) {
    switch (card) {
        case InsightsCard::corrections:
            to.corrections = from.corrections;
            return;
        case InsightsCard::programDays:
            to.programs = from.programs;
            return;
        case InsightsCard::summary:
            to.summary = from.summary;
            return;
        case InsightsCard::hourSlots:
            to.activity = from.activity;
            return;
        case InsightsCard::mostFailed:
            to.mostFailed = from.mostFailed;
            return;
        case InsightsCard::topDirectories:
            to.topDirectories = from.topDirectories;
            return;
        case InsightsCard::timeByProgram:
            to.timeByProgram = from.timeByProgram;
            return;
        case InsightsCard::hosts:
            to.hosts = from.hosts;
            return;
        case InsightsCard::shells:
            to.shells = from.shells;
            return;
        case InsightsCard::slowest:
            to.slowest = from.slowest;
            return;
        case InsightsCard::exitCodes:
            to.exitCodes = from.exitCodes;
            return;
        case InsightsCard::newTools:
            to.newTools = from.newTools;
            return;
    }
}

// Whether the snapshot holds a value of `card`.
bool hasCard(InsightsCard card, const InsightsSnapshot& snapshot) {
    switch (card) {
        case InsightsCard::corrections:
            return snapshot.corrections.has_value();
        case InsightsCard::programDays:
            return snapshot.programs.has_value();
        case InsightsCard::summary:
            return snapshot.summary.has_value();
        case InsightsCard::hourSlots:
            return snapshot.activity.has_value();
        case InsightsCard::mostFailed:
            return snapshot.mostFailed.has_value();
        case InsightsCard::topDirectories:
            return snapshot.topDirectories.has_value();
        case InsightsCard::timeByProgram:
            return snapshot.timeByProgram.has_value();
        case InsightsCard::hosts:
            return snapshot.hosts.has_value();
        case InsightsCard::shells:
            return snapshot.shells.has_value();
        case InsightsCard::slowest:
            return snapshot.slowest.has_value();
        case InsightsCard::exitCodes:
            return snapshot.exitCodes.has_value();
        case InsightsCard::newTools:
            return snapshot.newTools.has_value();
    }
    // This is reached only for a value outside the listed cards.
    return false;
}

template <typename T>
void keepOrSet(std::optional<T>& member, T empty) {
    if (!member) {
        member = std::move(empty);
    }
}

// A failed card keeps its previous value, else takes its empty one.
void fallBack(InsightsCard card, const InsightsPeriod& period, InsightsSnapshot& snapshot) {
    switch (card) {
        case InsightsCard::corrections:
            keepOrSet(snapshot.corrections, {});
            return;
        case InsightsCard::programDays: {
            // An empty trend still carries the period's trend bucket, and an empty activity
            // carries the period's bucket, so the charts keep the right axis.
            ProgramTrends empty;
            empty.unit = period.trendBucket();
            keepOrSet(snapshot.programs, std::move(empty));
            return;
        }
        case InsightsCard::summary:
            keepOrSet(snapshot.summary, {});
            return;
        case InsightsCard::hourSlots:
            keepOrSet(snapshot.activity, InsightsActivity::empty(period.bucket()));
            return;
        case InsightsCard::mostFailed:
            keepOrSet(snapshot.mostFailed, {});
            return;
        case InsightsCard::topDirectories:
            keepOrSet(snapshot.topDirectories, {});
            return;
        case InsightsCard::timeByProgram:
            keepOrSet(snapshot.timeByProgram, {});
            return;
        case InsightsCard::hosts:
            keepOrSet(snapshot.hosts, {});
            return;
        case InsightsCard::shells:
            keepOrSet(snapshot.shells, {});
            return;
        case InsightsCard::slowest:
            keepOrSet(snapshot.slowest, {});
            return;
        case InsightsCard::exitCodes:
            keepOrSet(snapshot.exitCodes, {});
            return;
        case InsightsCard::newTools:
            keepOrSet(snapshot.newTools, {});
            return;
    }
}

// What a snapshot read before a deletion keeps while it is computed again: the figures (counts,
// days and exit codes), never a command, a program, a directory or a machine, which may be
// the deleted ones. Without computedAt it is computed again at the next refresh.
InsightsSnapshot figuresOnly(const InsightsSnapshot& snapshot) {
    // `kept` has no computedAt, so the next refresh reloads it whatever maxAgeSeconds is. Failures
    // of the dropped cards are dropped too.
    InsightsSnapshot kept;
    kept.summary = snapshot.summary;
    kept.activity = snapshot.activity;
    kept.exitCodes = snapshot.exitCodes;
    for (const InsightsCard card :
         {InsightsCard::summary, InsightsCard::hourSlots, InsightsCard::exitCodes}) {
        if (const auto found = snapshot.failures.find(card); found != snapshot.failures.end()) {
            kept.failures.insert(*found);
        }
    }
    return kept;
}

// The calendar year of `date`; none outside the calendar's range.
std::optional<int64_t> yearOf(const Calendar& calendar, Date date) {
    // 31,556,952 seconds is 365.2425 days. The guess can be off near New Year, and the loop
    // corrects it by one year per attempt against the calendar's real year starts.
    constexpr double secondsPerYear = 31'556'952;
    auto year = 1970 + static_cast<int64_t>(std::floor(secondsSince1970(date) / secondsPerYear));
    for (int attempt = 0; attempt < 4; ++attempt) {
        const auto start = calendar.dateFromComponents(year, 1, 1);
        const auto next = calendar.dateFromComponents(year + 1, 1, 1);
        if (!start || !next) {
            return std::nullopt;
        }
        if (date < *start) {
            --year;
        } else if (date >= *next) {
            ++year;
        } else {
            return year;
        }
    }
    // No year is returned if four corrections are not enough or if the calendar cannot build a
    // year start.
    return std::nullopt;
}

// The bounds transform returns this through std::any. The any_cast in the done callback must name
// the same type to read it.
struct YearBounds {
    int64_t first = 0;
    int64_t last = 0;
};

}  // namespace

// One running load of a period.
struct InsightsStore::Load {
    // These are called once, when the load finishes. Calls to load() made while it runs are added
    // here instead of starting new statements.
    std::vector<Completion> completions;
    // This counts the statements that have not returned yet. The held first of hosts and shells is
    // already counted off.
    size_t pending = 0;
    // When this is false, finishLoad gives newTools an empty value.
    bool hasNewToolsQuery = false;
    // hosts and shells are published together: the first of them to return waits here.
    std::optional<std::pair<InsightsCard, InsightsQueryPort::Outcome>> heldMachine;
    // History was deleted while it ran: it starts over when it ends.
    bool stale = false;
};

// The running years computation.
struct InsightsStore::YearsTask {
    Calendar calendar;
    std::vector<Completion> completions;
    int64_t next = 0;  // the year to probe next, counting down to first
    // This is the oldest year in the history. Probing stops after it.
    int64_t first = 0;
    // Years that had rows, newest first, because probing counts down.
    std::vector<int64_t> found;
};

// `calendar` is a factory that is called again at each startQueries, so each load uses the
// calendar that is current when it starts.
InsightsStore::InsightsStore(InsightsQueryPort& port, Clock& clock,
                             std::function<Calendar()> calendar, QObject* parent)
    : QObject(parent), port_(port), clock_(clock), calendar_(std::move(calendar)) {}

InsightsStore::~InsightsStore() {
    // Stopping the shared source interrupts every running statement. Their done callbacks find the
    // QPointer null and return.
    stop_.request_stop();
}

std::optional<InsightsSnapshot> InsightsStore::snapshot(const InsightsPeriod& period) const {
    const auto found = snapshots_.find(period);
    if (found == snapshots_.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool InsightsStore::isRefreshing(const InsightsPeriod& period) const {
    return refreshing_.contains(period);
}

// Only a snapshot with computedAt can count as fresh. For example, if it was computed at 100 s,
// now is 130 s and maxAgeSeconds is 60, the age is 30 s and `done` is called at once without
// loading.
void InsightsStore::refresh(const InsightsPeriod& period, double maxAgeSeconds, Completion done) {
    const auto found = snapshots_.find(period);
    if (found != snapshots_.end() && found->second.computedAt) {
        const double age =
            std::chrono::duration<double>(toDate(clock_.wallNow()) - *found->second.computedAt)
                .count();
        if (age < maxAgeSeconds) {
            if (done) {
                done();
            }
            return;
        }
    }
    load(period, std::move(done));
}

void InsightsStore::load(const InsightsPeriod& period, Completion done) {
    // A period that is already loading is not restarted. The new completion waits for the running
    // load.
    if (const auto running = tasks_.find(period); running != tasks_.end()) {
        if (done) {
            running->second->completions.push_back(std::move(done));
        }
        return;
    }
    auto task = std::make_shared<Load>();
    if (done) {
        task->completions.push_back(std::move(done));
    }
    // The task must be in tasks_ before startQueries, which looks it up with at() and may call
    // finishLoad at once when no card has a statement.
    tasks_.emplace(period, std::move(task));
    refreshing_.insert(period);
    emit refreshingChanged();
    startQueries(period);
}

void InsightsStore::startQueries(const InsightsPeriod& period) {
    Load& task = *tasks_.at(period);
    const Date now = toDate(clock_.wallNow());
    // The calendar is read once, so the interval and every transform of this load agree.
    const Calendar calendar = calendar_();
    const auto interval = period.interval(now, calendar);
    const InsightsQueries queries(interval.start, interval.end);
    const InsightsCardReader reader(period, interval, now);
    std::vector<std::pair<InsightsCard, InsightsQuery>> statements;
    for (const InsightsCard card : loadOrder) {
        // Cards whose query comes back empty are skipped and not counted in `pending`.
        if (auto query = queries.card(card)) {
            statements.emplace_back(card, std::move(*query));
        }
    }
    // `pending` is set before any statement is handed to the port.
    task.pending = statements.size();
    task.hasNewToolsQuery = queries.newTools().has_value();
    // With no statements, the load finishes inside this call, and its completions run before
    // load() returns.
    if (statements.empty()) {
        finishLoad(period);
        return;
    }
    for (auto& [card, query] : statements) {
        // Each transform holds its own calendar: they may run on several workers at once.
        auto transform = [reader, card, calendar](const DatabaseResult& result) {
            InsightsSnapshot part;
            reader.read(card, result, calendar, part);
            return std::any(std::move(part));
        };
        // QPointer turns a done callback that arrives after the store is destroyed into nothing.
        QPointer<InsightsStore> self(this);
        port_.run(std::move(query), stop_.get_token(), std::move(transform),
                  [self, period, card](InsightsQueryPort::Outcome outcome) {
                      if (self) {
                          // The card is passed as an int and cast back in cardReturned.
                          self->cardReturned(period, static_cast<int>(card), std::move(outcome));
                      }
                  });
    }
}

// Returns no value for success, an empty reason when the outcome has no value or was cancelled,
// and the logged error text otherwise. Callers show only a non-empty reason.
std::optional<std::string> InsightsStore::failureOf(const InsightsQueryPort::Outcome& outcome) {
    if (!outcome.error) {
        return outcome.value.has_value() ? std::nullopt : std::optional<std::string>("");
    }
    if (isCancellation(outcome.error)) {
        return "";
    }
    std::string reason = exceptionText(outcome.error);
    Logger::application().error("insights query failed: {}", Public(reason));
    return reason;
}

void InsightsStore::cardReturned(const InsightsPeriod& period, int step,
                                 InsightsQueryPort::Outcome outcome) {
    const auto running = tasks_.find(period);
    // An outcome for a period with no running load is dropped.
    if (running == tasks_.end()) {
        return;
    }
    Load& task = *running->second;
    const auto card = static_cast<InsightsCard>(step);
    std::vector<std::pair<InsightsCard, InsightsQueryPort::Outcome>> arrived;
    // For example, if shells returns first, it is held and counted off without publishing. When
    // hosts returns, both are merged and published in one snapshot.
    if (card == InsightsCard::hosts || card == InsightsCard::shells) {
        if (!task.heldMachine) {
            task.heldMachine.emplace(card, std::move(outcome));
            --task.pending;
            return;
        }
        arrived.push_back(std::move(*task.heldMachine));
        task.heldMachine.reset();
    }
    arrived.emplace_back(card, std::move(outcome));
    --task.pending;

    // The merge starts from the current snapshot, so cards that have not returned yet keep their
    // earlier values.
    InsightsSnapshot entry = snapshot(period).value_or(InsightsSnapshot{});
    for (auto& [arrivedCard, arrivedOutcome] : arrived) {
        const auto* part = std::any_cast<InsightsSnapshot>(&arrivedOutcome.value);
        auto failure = failureOf(arrivedOutcome);
        // A value of any other type than InsightsSnapshot counts as a failure with no reason.
        if (!failure && part == nullptr) {
            failure = "";
        }
        if (!failure) {
            // A successful card clears its failure before its member is copied in.
            entry.failures.erase(arrivedCard);
            copyCard(arrivedCard, *part, entry);
            continue;
        }
        // A card with earlier values keeps showing them; one without says why it is empty
        // (a cancelled query has no reason to give).
        if (!failure->empty() &&
            (!hasCard(arrivedCard, entry) || entry.failures.contains(arrivedCard))) {
            entry.failures[arrivedCard] = *failure;
        }
        fallBack(arrivedCard, period, entry);
    }
    publish(period, entry);
    // The load finishes only after the merged snapshot has been published.
    if (task.pending == 0) {
        finishLoad(period);
    }
}

void InsightsStore::finishLoad(const InsightsPeriod& period) {
    // This copies the shared_ptr, which keeps the Load alive after tasks_.erase below while its
    // completions are called.
    auto task = tasks_.at(period);
    // A stale load runs again as the same Load. Its completions carry over, and `pending` is set
    // anew by startQueries. The held machine result is dropped, because it belongs to the old run.
    if (task->stale) {
        task->stale = false;
        task->heldMachine.reset();
        if (const auto found = snapshots_.find(period); found != snapshots_.end()) {
            found->second = figuresOnly(found->second);
        }
        emit snapshotChanged(QString::fromStdString(period.rawValue()));
        startQueries(period);
        return;
    }
    InsightsSnapshot entry = snapshot(period).value_or(InsightsSnapshot{});
    if (!task->hasNewToolsQuery) {
        // Without a start there is nothing "new" in the period.
        entry.newTools.emplace();
        // Together with the publish below, a period without a newTools query ends with an empty
        // newTools list instead of none.
        publish(period, entry);
    }
    // computedAt is set only when the load is complete, so refresh never treats a half-loaded
    // snapshot as fresh.
    entry.computedAt = toDate(clock_.wallNow());
    publish(period, entry);
    // The refreshing state and the task are cleared before the completions run. A completion that
    // calls load() for this period therefore starts a new load.
    refreshing_.erase(period);
    emit refreshingChanged();
    tasks_.erase(period);
    for (const auto& done : task->completions) {
        done();
    }
}

// Every snapshot is reduced to its figures first, then the signals are sent, so no listener sees a
// mix of cleaned and uncleaned periods. Running loads are only marked stale; they start over in
// finishLoad.
void InsightsStore::forgetSnapshots() {
    std::vector<InsightsPeriod> forgotten;
    forgotten.reserve(snapshots_.size());
    for (auto& [period, snapshot] : snapshots_) {
        forgotten.push_back(period);
        snapshot = figuresOnly(snapshot);
    }
    for (auto& [period, task] : tasks_) {
        task->stale = true;
    }
    for (const InsightsPeriod& period : forgotten) {
        emit snapshotChanged(QString::fromStdString(period.rawValue()));
    }
}

void InsightsStore::publish(const InsightsPeriod& period, const InsightsSnapshot& snapshot) {
    // Every publish replaces the whole snapshot and signals with the period's raw value.
    snapshots_.insert_or_assign(period, snapshot);
    emit snapshotChanged(QString::fromStdString(period.rawValue()));
}

void InsightsStore::loadYears(const Calendar& calendar, Completion done) {
    // Only one years computation runs at a time. A later caller just waits for the running one.
    if (yearsTask_) {
        if (done) {
            yearsTask_->completions.push_back(std::move(done));
        }
        return;
    }
    auto task = std::make_shared<YearsTask>(YearsTask{calendar, {}, 0, 0, {}});
    if (done) {
        task->completions.push_back(std::move(done));
    }
    yearsTask_ = task;
    auto transform = [calendar](const DatabaseResult& result) -> std::any {
        // If the row, a column or a number is missing, or a year cannot be placed, the transform
        // returns an empty any. The done callback treats that as having nothing to go on.
        if (result.rows.empty() || result.rows[0].size() < 2) {
            return {};
        }
        const auto minimum = result.rows[0][0].number();
        const auto maximum = result.rows[0][1].number();
        if (!minimum || !maximum) {
            return {};
        }
        const auto first = yearOf(calendar, dateFromSecondsSince1970(double(*minimum)));
        const auto last = yearOf(calendar, dateFromSecondsSince1970(double(*maximum)));
        if (!first || !last) {
            return {};
        }
        return YearBounds{*first, *last};
    };
    QPointer<InsightsStore> self(this);
    port_.run({yearBoundsSql, {}}, stop_.get_token(), std::move(transform),
              [self, task](InsightsQueryPort::Outcome outcome) {
                  if (!self) {
                      return;
                  }
                  const auto* bounds =
                      outcome.error ? nullptr : std::any_cast<YearBounds>(&outcome.value);
                  if (bounds == nullptr || bounds->last < bounds->first ||
                      bounds->last - bounds->first > maximumYearSpan) {
                      // Nothing to go on: the list stays as it was.
                      self->yearsTask_.reset();
                      for (const auto& done : task->completions) {
                          done();
                      }
                      return;
                  }
                  // Probing starts at the newest year and counts down to `first`.
                  task->next = bounds->last;
                  task->first = bounds->first;
                  self->probeYear(task);
              });
}

// Only one probe is in flight at a time. Its callback calls probeYear again for the next year. For
// bounds 2022 to 2024, the probes are 2024, then 2023, then 2022.
void InsightsStore::probeYear(std::shared_ptr<YearsTask> task) {
    while (task->next >= task->first) {
        const int64_t year = task->next--;
        const auto interval =
            InsightsPeriod::year(year).interval(toDate(clock_.wallNow()), task->calendar);
        // A year whose interval lacks a start or an end is skipped without a query.
        if (!interval.start || !interval.end) {
            continue;
        }
        // Both bounds are truncated toward zero to whole seconds.
        InsightsQuery probe{yearProbeSql,
                            {DatabaseValue::fromInt64(static_cast<int64_t>(
                                 std::trunc(secondsSince1970(*interval.start)))),
                             DatabaseValue::fromInt64(static_cast<int64_t>(
                                 std::trunc(secondsSince1970(*interval.end))))}};
        QPointer<InsightsStore> self(this);
        port_.run(
            std::move(probe), stop_.get_token(),
            [](const DatabaseResult& result) { return std::any(!result.rows.empty()); },
            [self, task, year](InsightsQueryPort::Outcome outcome) {
                if (!self) {
                    return;
                }
                // A failed or cancelled probe counts as a year without rows.
                const auto* held = outcome.error ? nullptr : std::any_cast<bool>(&outcome.value);
                if (held != nullptr && *held) {
                    task->found.push_back(year);
                }
                self->probeYear(task);
            });
        // This returns after sending one probe; the loop only continues past years that were
        // skipped.
        return;
    }
    finishYears(std::move(task));
}

void InsightsStore::finishYears(std::shared_ptr<YearsTask> task) {
    yearsTask_.reset();
    // yearsChanged is emitted only when the list of found years differs. Completions are called
    // either way.
    if (task->found != years_) {
        years_ = task->found;
        emit yearsChanged();
    }
    for (const auto& done : task->completions) {
        done();
    }
}

}  // namespace korvane
