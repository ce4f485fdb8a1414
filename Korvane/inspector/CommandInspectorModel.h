#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "Korvane/history/SearchViewModel.h"
#include "KorvaneKit/insights/InsightsRecords.h"
#include "KorvaneKit/storage/HistoryItem.h"
#include "KorvaneQtSupport/Clock.h"

namespace korvane {

// The colour a value is drawn in, by role; the view maps roles to palette colours.
enum class InspectorStyle { plain, secondary, success, failure, tertiary };

// The inspector of one run of the History list without the widgets: the facts of the shown
// run (the inspected run, or the one picked among its recent runs), the statistics of every
// run of its command and its latest runs. The statistics and the recent runs load on the
// data service's thread whenever another run is inspected; a newer load stops the older
// one, whose answer then never counts. Lives on the GUI thread; destroying it stops its load
// and drops the answer.
class CommandInspectorModel : public QObject {
    Q_OBJECT

  public:
    // Most recent runs of one load.
    static constexpr int64_t recentRunsLimit = 20;

    // One row of the Details section. Every row is always there; `visible` says whether the
    // shown run has its value.
    struct DetailRow {
        enum class Kind { date, workingDirectory, session, machine, shell, exitCode, duration };
        Kind kind;
        QString label;
        QString value;
        // A second line under the value (relative age, exit code meaning); empty: none.
        QString detail;
        InspectorStyle style = InspectorStyle::plain;
        bool selectable = false;
        bool visible = false;
        bool operator==(const DetailRow&) const = default;
    };
    // One row of All Runs.
    struct CountRow {
        QString label;
        QString value;
        bool operator==(const CountRow&) const = default;
    };
    // One row of Recent Runs.
    struct RecentRun {
        std::string id;
        QString time;       // empty without a start time
        QString directory;  // abbreviated, empty without one
        QString exitCode;   // empty without one
        InspectorStyle exitCodeStyle = InspectorStyle::plain;
        bool isShown = false;
        bool operator==(const RecentRun&) const = default;
    };

    // The style of an exit code: success for 0, failure for a failed run, tertiary for an
    // interrupted one.
    static InspectorStyle styleOfExitCode(int64_t exitCode);

    // `search` and `clock` must outlive the model.
    CommandInspectorModel(SearchViewModel& search, Clock& clock = Clock::system(),
                          QObject* parent = nullptr);
    ~CommandInspectorModel() override;

    // Inspects `item` (none: nothing). Another id clears the pick at once and loads the
    // statistics and recent runs anew, while the old ones stay until that load ends; the same
    // id only takes the item's new values. Without an item, the statistics and runs go.
    void setItem(const std::optional<HistoryItem>& item);
    const std::optional<HistoryItem>& item() const { return item_; }
    // The run picked in Recent Runs, if any.
    const std::optional<HistoryItem>& pickedRun() const { return pickedRun_; }
    // The picked run, else the inspected one.
    const std::optional<HistoryItem>& shownRun() const { return pickedRun_ ? pickedRun_ : item_; }
    const std::optional<CommandRunStats>& stats() const { return stats_; }
    const std::vector<HistoryItem>& recentRuns() const { return recentRuns_; }
    // A load is running.
    bool isLoading() const { return loading_; }

    // The shown run's command (the command block, Copy Command, Explain Command…).
    QString command() const;
    // The Details rows in their order, for the shown run.
    std::vector<DetailRow> detailRows() const;
    // All Runs: empty when the section is left out (no statistics, or fewer than 2 runs).
    std::vector<CountRow> allRunsRows() const;
    // Recent Runs: empty when the section is left out (fewer than 2 runs).
    std::vector<RecentRun> recentRunRows() const;
    // The shown run's full working directory and session, for the filter buttons.
    QString filterDirectory() const;
    QString filterSession() const;
    // What Delete from History deletes and Add to Notebook adds.
    std::set<std::string> deletionIDs() const;
    std::vector<std::string> notebookCommands() const;

    // Picks the recent run `id`: the inspected run clears the pick; an id not among the recent
    // runs changes nothing.
    void pick(const std::string& id);

  signals:
    // The shown run changed (another item, a pick, or the item's new values).
    void shownRunChanged();
    // The statistics or the recent runs changed.
    void runStatsChanged();

  private:
    void load();
    void stopLoad();

    SearchViewModel& search_;
    Clock& clock_;
    std::optional<HistoryItem> item_;
    std::optional<HistoryItem> pickedRun_;
    // The command of the run with this id, converted once: a run shown again (the column shown,
    // the same run selected anew) does not convert a long command again.
    mutable std::optional<std::string> commandRunID_;
    mutable QString command_;
    std::optional<CommandRunStats> stats_;
    std::vector<HistoryItem> recentRuns_;
    bool loading_ = false;
    uint64_t generation_ = 0;
    std::stop_source loadStop_;
};

}  // namespace korvane
