#include "Korvane/history/HistoryDeleter.h"

#include <QPointer>

#include "Korvane/shared/DeletionFailure.h"
#include "KorvaneKit/storage/DataService.h"

namespace korvane {

namespace {

std::vector<std::string> loadedWithCommand(const SearchViewModel& model,
                                           const std::set<std::string>& ids) {
    std::vector<std::string> loaded;
    for (const auto& item : model.itemsWithIDs(ids)) {
        if (!item.cmdCleaned().empty()) {
            loaded.push_back(item.id());
        }
    }
    return loaded;
}

void finish(const std::function<void()>& done) {
    if (done) {
        done();
    }
}

}  // namespace

QString PendingHistoryDeletion::question() const {
    //: Title of the deletion dialog; %n is the number of chosen runs
    return HistoryDeleter::tr("Delete %n command(s) from history?", nullptr,
                              static_cast<int>(ids.size()));
}

QString PendingHistoryDeletion::message() const {
    if (otherRuns < 1) {
        return HistoryDeleter::tr("You can’t undo this action.");
    }
    if (ids.size() == 1) {
        //: %n is the number of other runs of the command
        return HistoryDeleter::tr(
            "This command was also run %n more time(s). You can’t undo this action.", nullptr,
            static_cast<int>(otherRuns));
    }
    //: %n is the number of other runs of the commands together
    return HistoryDeleter::tr(
        "These commands were also run %n more time(s) in total. You can’t undo this action.",
        nullptr, static_cast<int>(otherRuns));
}

std::vector<QString> PendingHistoryDeletion::buttons() const {
    if (otherRuns < 1) {
        return {HistoryDeleter::tr("Delete")};
    }
    return {HistoryDeleter::tr("Delete All Runs"),
            ids.size() == 1 ? HistoryDeleter::tr("Delete Only This Run")
                            : HistoryDeleter::tr("Delete Only These Runs")};
}

HistoryDeletions& HistoryDeletions::instance() {
    static HistoryDeletions deletions;
    return deletions;
}

HistoryDeleter::HistoryDeleter(ServiceThread& dataService, SearchViewModel& model, QObject* parent)
    : QObject(parent),
      dataService_(dataService),
      model_(model),
      log_(Logger::korvaneSubsystem(), "application") {
    connect(&HistoryDeletions::instance(), &HistoryDeletions::deleted, &model_,
            &SearchViewModel::pruneDeleted);
}

HistoryDeleter::~HistoryDeleter() {
    stop_.request_stop();
}

void HistoryDeleter::prepare(const std::set<std::string>& ids, QObject* receiver,
                             std::function<void(std::optional<PendingHistoryDeletion>)> done) {
    if (ids.empty()) {
        done(std::nullopt);
        return;
    }
    const auto counted = loadedWithCommand(model_, ids);
    if (!model_.groupDuplicateCommands() || counted.empty()) {
        done(PendingHistoryDeletion{ids, 0});
        return;
    }
    dataService_.run<int64_t>(
        receiver, stop_.get_token(),
        [counted](DataService& service, std::stop_token) {
            return service.countOtherRuns(counted);
        },
        [ids, done = std::move(done)](JobResult<int64_t> result) {
            // A failed count only leaves out the offer to delete the other runs.
            done(PendingHistoryDeletion{ids, result.value.value_or(0)});
        });
}

void HistoryDeleter::deleteRuns(const std::set<std::string>& ids, bool everyRun,
                                std::function<void()> done) {
    if (ids.empty()) {
        finish(done);
        return;
    }
    std::vector<std::string> chosen;
    if (everyRun) {
        chosen = loadedWithCommand(model_, ids);
        if (chosen.empty()) {
            finish(done);
            return;
        }
    } else {
        chosen.assign(ids.begin(), ids.end());
    }
    // What a failure may have tombstoned in part: the chosen rows and, for every run, the
    // loaded rows of the same commands.
    std::vector<std::string> targets = chosen;
    if (everyRun) {
        std::set<std::string> commands;
        for (const auto& item : model_.itemsWithIDs(ids)) {
            commands.insert(item.cmdCleaned());
        }
        for (const auto& item : model_.items()) {
            if (commands.contains(item.cmdCleaned())) {
                targets.push_back(item.id());
            }
        }
    }
    // With duplicates grouped, a row stands for its command: when only its run goes, the
    // command's newest run that the search still finds takes its place, highlighted as the
    // search highlights it.
    std::optional<Regrouping> regrouped;
    const auto& searched = model_.loadedQuery();
    if (!everyRun && searched && searched->groupDuplicateCommands) {
        std::set<std::string> commands;
        for (const auto& item : model_.itemsWithIDs(ids)) {
            if (!item.cmdCleaned().empty()) {
                commands.insert(item.cmdCleaned());
            }
        }
        regrouped = Regrouping{*searched, model_.filters(*searched),
                               std::vector<std::string>(commands.begin(), commands.end())};
    }
    setDeleting(+1);
    // Apart from the reads: while another program holds the write lock, the deletion may wait
    // minutes for it, and searches, pages and the inspector must go on meanwhile. Never
    // stopped: a deletion the user confirmed is carried out also when the window closes while
    // it waits, and the other windows still drop its runs; only the window's own report goes
    // with the window. Quitting ends the wait, and the deletion with it, before it began.
    dataService_.runApart<std::vector<std::string>>(
        &HistoryDeletions::instance(), {},
        [chosen, everyRun](DataService& service, std::stop_token) {
            if (everyRun) {
                return service.deleteAllRunsOf(chosen);
            }
            service.deleteHistory(chosen);
            return chosen;
        },
        [self = QPointer<HistoryDeleter>(this), service = &dataService_,
         targets = std::move(targets), regrouped = std::move(regrouped),
         done = std::move(done)](JobResult<std::vector<std::string>> result) mutable {
            if (result.ok()) {
                // The service outlives every answer of its threads.
                showDeleted(*service, self, std::move(*result.value), std::move(regrouped),
                            std::move(done));
                return;
            }
            if (self) {
                self->setDeleting(-1);
                self->fail(result.errorText(), result.error, std::move(targets), std::move(done));
            } else {
                Logger(Logger::korvaneSubsystem(), "application")
                    .error("Failed to delete from history. {}", Private(result.errorText()));
            }
        });
}

void HistoryDeleter::showDeleted(ServiceThread& service, QPointer<HistoryDeleter> self,
                                 std::vector<std::string> deleted,
                                 std::optional<Regrouping> regrouped, std::function<void()> done) {
    const auto searched = regrouped ? std::optional(regrouped->searched) : std::nullopt;
    // Read on the reads' thread, after every read that began before the deletion committed:
    // an answer read before it must not bring the deleted rows back after the lists dropped
    // them.
    service.run<std::vector<HistoryItem>>(
        &HistoryDeletions::instance(), {},
        [regrouped = std::move(regrouped)](DataService& data, std::stop_token) {
            std::vector<HistoryItem> remaining;
            if (!regrouped) {
                return remaining;
            }
            // The loaded search itself, narrowed to each command, so that the run taking the
            // row's place matches its text and filters and carries its highlights.
            HistorySearchFilters filters = regrouped->filters;
            filters.limit = 1;
            filters.groupDuplicateCommands = false;
            filters.afterId.reset();
            filters.beforeId.reset();
            for (const auto& command : regrouped->commands) {
                filters.command = command;
                auto newest = data.searchHistory(regrouped->searched.text.toStdString(), filters);
                remaining.insert(remaining.end(), std::make_move_iterator(newest.begin()),
                                 std::make_move_iterator(newest.end()));
            }
            return remaining;
        },
        [self, deleted = std::move(deleted), searched = std::move(searched),
         done = std::move(done)](JobResult<std::vector<HistoryItem>> remaining) {
            if (!remaining.ok()) {
                Logger(Logger::korvaneSubsystem(), "application")
                    .error("Failed to read the runs left after a deletion. {}",
                           Private(remaining.errorText()));
            }
            if (self) {
                self->setDeleting(-1);
            }
            emit HistoryDeletions::instance().deleted(
                std::set<std::string>(deleted.begin(), deleted.end()));
            if (self) {
                if (searched) {
                    self->model_.showRemainingRuns(
                        *searched, std::move(remaining.value).value_or(std::vector<HistoryItem>{}));
                }
                finish(done);
            }
        });
}

void HistoryDeleter::setDeleting(int change) {
    deleting_ += change;
    emit deletingChanged();
}

void HistoryDeleter::fail(const std::string& reason, const std::exception_ptr& error,
                          std::vector<std::string> targets, std::function<void()> done) {
    log_.error("Failed to delete from history. {}", Private(reason));
    const QString text =
        deletionFailureText(tr("Failed to delete the selected items from history."), error);
    emit failed(ApplicationError::internalError(text.toStdString()));
    // A long deletion commits in parts: the rows that did become tombstones leave the list.
    dataService_.run<std::vector<std::string>>(
        this, stop_.get_token(),
        [targets = std::move(targets)](DataService& service, std::stop_token) {
            return service.tombstonedAmong(targets);
        },
        [done = std::move(done)](JobResult<std::vector<std::string>> result) {
            if (result.ok() && !result.value->empty()) {
                emit HistoryDeletions::instance().deleted(
                    std::set<std::string>(result.value->begin(), result.value->end()));
            }
            finish(done);
        });
}

}  // namespace korvane
