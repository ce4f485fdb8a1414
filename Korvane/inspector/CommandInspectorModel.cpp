/*
 * Holds the state of the command inspector: the item chosen in the list, a run optionally picked
 * from its recent runs, and run statistics and recent runs loaded asynchronously through the
 * search view model. setItem decides whether a new load is needed and emits shownRunChanged and
 * runStatsChanged; the row builders and the filter and action accessors read shownRun() and the
 * loaded stats. Each load carries a generation number and a stop token, and its callback ignores
 * results from an earlier item. pick changes the shown run among the recent runs without loading
 * again.
 */
#include "Korvane/inspector/CommandInspectorModel.h"

#include "Korvane/inspector/InspectorFormat.h"
#include "KorvaneKit/insights/CommandOutcome.h"
#include "KorvaneKit/insights/ExitCodes.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/storage/ApplicationError.h"

namespace korvane {

namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// "user@host" when both are known, otherwise whichever is non-empty, empty when neither is.
QString machine(const HistoryItem& run) {
    const auto user = text(run.lognameCleaned());
    const auto host = text(run.hostnameCleaned());
    if (!user.isEmpty() && !host.isEmpty()) {
        return user + '@' + host;
    }
    return user.isEmpty() ? host : user;
}

}  // namespace

// Interrupted and unknown outcomes both fall through to the tertiary style.
InspectorStyle CommandInspectorModel::styleOfExitCode(int64_t exitCode) {
    switch (CommandOutcome(exitCode)) {
        case CommandOutcome::succeeded:
            return InspectorStyle::success;
        case CommandOutcome::failed:
            return InspectorStyle::failure;
        case CommandOutcome::interrupted:
        case CommandOutcome::unknown:
            break;
    }
    return InspectorStyle::tertiary;
}

CommandInspectorModel::CommandInspectorModel(SearchViewModel& search, Clock& clock, QObject* parent)
    : QObject(parent), search_(search), clock_(clock) {}

// Requests a stop of any load still running when the model goes away.
CommandInspectorModel::~CommandInspectorModel() {
    loadStop_.request_stop();
}

void CommandInspectorModel::setItem(const std::optional<HistoryItem>& item) {
    // The same run: only the item's fields are replaced, and the picked run, stats and recent runs
    // stay with no new load.
    const bool sameRun = item && item_ && item->id() == item_->id();
    item_ = item;
    if (sameRun) {
        emit shownRunChanged();
        return;
    }
    // A picked run belongs to the previous item.
    pickedRun_.reset();
    stopLoad();
    if (!item_) {
        // runStatsChanged is emitted only when there were stats or runs to clear.
        const bool hadRuns = stats_ || !recentRuns_.empty();
        stats_.reset();
        recentRuns_.clear();
        emit shownRunChanged();
        if (hadRuns) {
            emit runStatsChanged();
        }
        return;
    }
    emit shownRunChanged();
    load();
}

// The old source stays stopped for the load it was given to, while the next load gets a fresh
// token; clearing loading_ also makes a pending callback return.
void CommandInspectorModel::stopLoad() {
    loadStop_.request_stop();
    loadStop_ = std::stop_source();
    loading_ = false;
}

void CommandInspectorModel::load() {
    // Each load gets the next generation, which its callback compares with the current one.
    const uint64_t generation = ++generation_;
    loading_ = true;
    search_.loadRunStats(this, loadStop_.get_token(), *item_, recentRunsLimit,
                         [this, generation](JobResult<CommandRuns> result) {
                             // The answer for a run that is no longer inspected never counts.
                             if (generation != generation_ || !loading_) {
                                 return;
                             }
                             loading_ = false;
                             if (result.ok()) {
                                 stats_ = result.value->stats;
                                 recentRuns_ = std::move(result.value->runs);
                                 emit runStatsChanged();
                                 return;
                             }
                             // A cancellation is expected after stopLoad; it is not logged and
                             // leaves the stats as they are.
                             if (isCancellation(result.error)) {
                                 return;
                             }
                             Logger::application().error(
                                 "failed to load the details of a command: {}",
                                 Public(result.errorText()));
                             // On failure the stats and runs are cleared so rows of an earlier
                             // command do not linger.
                             stats_.reset();
                             recentRuns_.clear();
                             emit runStatsChanged();
                         });
}

QString CommandInspectorModel::command() const {
    const auto& run = shownRun();
    if (!run) {
        return {};
    }
    // A run's command never changes.
    if (commandRunID_ != run->id()) {
        command_ = text(run->cmdCleaned());
        commandRunID_ = run->id();
    }
    return command_;
}

std::vector<CommandInspectorModel::DetailRow> CommandInspectorModel::detailRows() const {
    using Kind = DetailRow::Kind;
    // Rows are listed in Kind order, so rows[kind] finds a row's entry; each starts without a
    // value and is made visible only by show below.
    std::vector<DetailRow> rows = {
        //: Label in History's details of a command: when it started
        {Kind::date, tr("Date"), {}, {}, InspectorStyle::plain, false, false},
        //: Label in History's details of a command: where it ran
        {Kind::workingDirectory,
         tr("Working Directory"),
         {},
         {},
         InspectorStyle::plain,
         true,
         false},
        //: Label in History's details of a command: its terminal session
        {Kind::session, tr("Session"), {}, {}, InspectorStyle::plain, true, false},
        //: Label in History's details of a command: user and computer that ran it
        {Kind::machine, tr("Machine"), {}, {}, InspectorStyle::plain, true, false},
        //: Label in History's details of a command: the shell that ran it
        {Kind::shell, tr("Shell"), {}, {}, InspectorStyle::plain, false, false},
        //: Label in History's details of a command: its exit status
        {Kind::exitCode, tr("Exit Code"), {}, {}, InspectorStyle::plain, false, false},
        //: Label in History's details of a command: how long it ran
        {Kind::duration, tr("Duration"), {}, {}, InspectorStyle::plain, false, false},
    };
    const auto& shown = shownRun();
    if (!shown) {
        return rows;
    }
    const HistoryItem& run = *shown;
    // Sets the value and makes the row visible, returning it so callers can add a detail or style.
    const auto show = [&](Kind kind, QString value) {
        DetailRow& row = rows[static_cast<size_t>(kind)];
        row.value = std::move(value);
        row.visible = true;
        return &row;
    };
    if (const auto& timestamp = run.timestamp()) {
        // The detail is the age relative to the clock's wall time.
        show(Kind::date, inspector_format::startTime(*timestamp))->detail =
            inspector_format::relativeAge(*timestamp, Date(clock_.wallNow()));
    }
    if (const auto directory = run.pwdCleaned(); !directory.empty()) {
        show(Kind::workingDirectory, text(abbreviatingUserHome(directory)));
    }
    if (!run.sessionId().empty()) {
        show(Kind::session, text(run.sessionId()));
    }
    if (const auto name = machine(run); !name.isEmpty()) {
        show(Kind::machine, name);
    }
    if (!run.shell().empty()) {
        show(Kind::shell, text(run.shell()));
    }
    if (const auto& code = run.exitCode()) {
        // The exit code also sets the row's style and, when ExitCodes knows the code, its meaning
        // as the detail.
        DetailRow* row = show(Kind::exitCode, QString::number(*code));
        row->style = styleOfExitCode(*code);
        if (const auto meaning = ExitCodes::meaning(*code)) {
            row->detail = text(*meaning);
        }
    }
    if (const auto& elapsed = run.elapsed()) {
        show(Kind::duration, inspector_format::duration(*elapsed));
    }
    return rows;
}

std::vector<CommandInspectorModel::CountRow> CommandInspectorModel::allRunsRows() const {
    // A command run only once gets no all-runs section.
    if (!stats_ || stats_->runs < 2) {
        return {};
    }
    const CommandRunStats& stats = *stats_;
    using inspector_format::count;
    //: Label in History's details of a command: how many times it ran in all
    std::vector<CountRow> rows = {{tr("Runs"), count(stats.runs)}};
    // Outcome counts of zero are left out; directories and machines appear only from 2 on.
    if (stats.succeeded >= 1) {
        rows.push_back({tr("Succeeded"), count(stats.succeeded)});
    }
    if (stats.failed >= 1) {
        rows.push_back({tr("Failed"), count(stats.failed)});
    }
    if (stats.interrupted >= 1) {
        rows.push_back({tr("Interrupted"), count(stats.interrupted)});
    }
    if (stats.first) {
        //: Label in History's details of a command: the day it first ran
        rows.push_back({tr("First Run"), inspector_format::day(*stats.first)});
    }
    if (stats.averageElapsed) {
        //: Label in History's details of a command: its mean running time
        rows.push_back(
            {tr("Average Duration"), inspector_format::averageDuration(*stats.averageElapsed)});
    }
    if (stats.directories >= 2) {
        //: Label in History's details of a command: in how many working directories it ran
        rows.push_back({tr("Directories"), count(stats.directories)});
    }
    if (stats.hosts >= 2) {
        //: Label in History's details of a command: on how many computers it ran
        rows.push_back({tr("Machines"), count(stats.hosts)});
    }
    return rows;
}

std::vector<CommandInspectorModel::RecentRun> CommandInspectorModel::recentRunRows() const {
    // With fewer than two recent runs the list is not shown.
    if (recentRuns_.size() < 2) {
        return {};
    }
    const auto& shown = shownRun();
    std::vector<RecentRun> rows;
    rows.reserve(recentRuns_.size());
    for (const HistoryItem& run : recentRuns_) {
        RecentRun row;
        row.id = run.id();
        if (const auto& timestamp = run.timestamp()) {
            row.time = inspector_format::recentRunTime(*timestamp);
        }
        if (const auto directory = run.pwdCleaned(); !directory.empty()) {
            row.directory = text(abbreviatingUserHome(directory));
        }
        if (const auto& code = run.exitCode()) {
            row.exitCode = QString::number(*code);
            row.exitCodeStyle = styleOfExitCode(*code);
        }
        // Marks the row of the run now shown, which may be the picked one.
        row.isShown = shown && shown->id() == run.id();
        rows.push_back(std::move(row));
    }
    return rows;
}

QString CommandInspectorModel::filterDirectory() const {
    const auto& run = shownRun();
    return run ? text(run->pwdCleaned()) : QString();
}

QString CommandInspectorModel::filterSession() const {
    const auto& run = shownRun();
    return run ? text(run->sessionId()) : QString();
}

// The shown run's id alone, or an empty set when nothing is shown.
std::set<std::string> CommandInspectorModel::deletionIDs() const {
    const auto& run = shownRun();
    return run ? std::set<std::string>{run->id()} : std::set<std::string>{};
}

std::vector<std::string> CommandInspectorModel::notebookCommands() const {
    const auto& run = shownRun();
    return run ? std::vector<std::string>{run->cmdCleaned()} : std::vector<std::string>{};
}

// Picking the item's own id drops any picked run; picking the run already picked, or an id not
// among the recent runs, changes nothing and emits no signal.
void CommandInspectorModel::pick(const std::string& id) {
    if (!item_) {
        return;
    }
    if (id == item_->id()) {
        if (pickedRun_) {
            pickedRun_.reset();
            emit shownRunChanged();
        }
        return;
    }
    if (pickedRun_ && pickedRun_->id() == id) {
        return;
    }
    for (const HistoryItem& run : recentRuns_) {
        if (run.id() == id) {
            pickedRun_ = run;
            emit shownRunChanged();
            return;
        }
    }
}

}  // namespace korvane
