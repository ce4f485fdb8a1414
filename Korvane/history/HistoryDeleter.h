#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "Korvane/history/SearchViewModel.h"
#include "Korvane/support/ServiceThread.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/storage/ApplicationError.h"

namespace korvane {

// A deletion that waits for the user's confirmation: the chosen runs and, with duplicates
// grouped, how many further runs share their commands.
struct PendingHistoryDeletion {
    std::set<std::string> ids;
    int64_t otherRuns = 0;

    // "Delete 2 commands from history?"
    QString question() const;
    // "You can’t undo this action." or how many more times the commands ran.
    QString message() const;
    // "Delete", or "Delete All Runs" and "Delete Only This Run" / "Delete Only These Runs".
    // The first button deletes every run when there are other runs.
    std::vector<QString> buttons() const;
    bool operator==(const PendingHistoryDeletion&) const = default;
};

// Every window's view of one process: the runs another window deleted, so that each
// window's list drops them at once. A window's data watch only brings in newer rows, and the
// windows' shared connection never sees its own commits change its data version, so no window
// would notice otherwise.
class HistoryDeletions : public QObject {
    Q_OBJECT

  public:
    static HistoryDeletions& instance();

  signals:
    void deleted(const std::set<std::string>& ids);
};

// Deletes runs of a window's history list through the window's data service: counts the
// other runs for the confirmation, tombstones the chosen runs or every run of their
// commands (as a write apart from the service's reads, which may wait for another program's
// write lock), and has every window's list pruned in place. A failure is logged (privately),
// reported through failed(), and the rows that a partly committed deletion did tombstone
// leave the list all the same. Lives as long as the window; completions are dropped when it
// is gone.
class HistoryDeleter : public QObject {
    Q_OBJECT

  public:
    // `dataService` and `model` must outlive the deleter.
    HistoryDeleter(ServiceThread& dataService, SearchViewModel& model, QObject* parent = nullptr);
    ~HistoryDeleter() override;

    // The pending deletion of `ids` (none for an empty set), its other runs counted while
    // duplicates are grouped; a failed count gives 0. `done` runs on the GUI thread while
    // `receiver` exists.
    void prepare(const std::set<std::string>& ids, QObject* receiver,
                 std::function<void(std::optional<PendingHistoryDeletion>)> done);
    // Tombstones the runs `ids` or, with `everyRun`, every run of their commands. `done`
    // (optional) runs once the outcome is applied.
    void deleteRuns(const std::set<std::string>& ids, bool everyRun,
                    std::function<void()> done = {});

    // Whether a deletion of this window is under way (it may wait for the database's write
    // lock while another program holds it).
    bool isDeleting() const { return deleting_ > 0; }

  signals:
    // A deletion failed; the window shows the error, which names the reason when it is known.
    void failed(const korvane::ApplicationError& error);
    void deletingChanged();

  private:
    // The commands whose shown run went while only that run was deleted, and the grouped search
    // that showed them.
    struct Regrouping {
        SearchViewModel::Query searched;
        HistorySearchFilters filters;
        std::vector<std::string> commands;
    };

    // Prunes every window's list of the `deleted` runs and shows, in the deleter's list, the
    // run that the search of `regrouped` finds now for each of its commands, then runs `done`.
    static void showDeleted(ServiceThread& service, QPointer<HistoryDeleter> self,
                            std::vector<std::string> deleted, std::optional<Regrouping> regrouped,
                            std::function<void()> done);
    void fail(const std::string& reason, const std::exception_ptr& error,
              std::vector<std::string> targets, std::function<void()> done);
    void setDeleting(int change);

    ServiceThread& dataService_;
    SearchViewModel& model_;
    Logger log_;
    std::stop_source stop_;
    int deleting_ = 0;
};

}  // namespace korvane
