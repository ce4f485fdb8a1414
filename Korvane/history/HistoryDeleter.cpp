#include "Korvane/history/HistoryDeleter.h"

#include <QPointer>

#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/DatabaseError.h"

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
    // newest run left takes its place.
    std::vector<std::string> regrouped;
    if (!everyRun && model_.groupDuplicateCommands()) {
        std::set<std::string> commands;
        for (const auto& item : model_.itemsWithIDs(ids)) {
            if (!item.cmdCleaned().empty()) {
                commands.insert(item.cmdCleaned());
            }
        }
        regrouped.assign(commands.begin(), commands.end());
    }
    struct Outcome {
        std::vector<std::string> deleted;
        std::vector<HistoryItem> remaining;
    };
    setDeleting(+1);
    // Never stopped: a deletion the user confirmed is carried out also when the window closes
    // while it waits for the worker, and the other windows still drop its runs; only the
    // window's own report goes with the window.
    dataService_.run<Outcome>(
        &HistoryDeletions::instance(), {},
        [chosen, everyRun, regrouped](DataService& service, std::stop_token) {
            if (everyRun) {
                return Outcome{service.deleteAllRunsOf(chosen), {}};
            }
            service.deleteHistory(chosen);
            Outcome outcome{chosen, {}};
            for (const auto& command : regrouped) {
                auto newest = service.historyRuns(command, 1);
                outcome.remaining.insert(outcome.remaining.end(),
                                         std::make_move_iterator(newest.begin()),
                                         std::make_move_iterator(newest.end()));
            }
            return outcome;
        },
        [self = QPointer<HistoryDeleter>(this), targets = std::move(targets),
         done = std::move(done)](JobResult<Outcome> result) mutable {
            if (self) {
                self->setDeleting(-1);
            }
            if (result.ok()) {
                emit HistoryDeletions::instance().deleted(std::set<std::string>(
                    result.value->deleted.begin(), result.value->deleted.end()));
                if (self) {
                    self->model_.showRemainingRuns(std::move(result.value->remaining));
                    finish(done);
                }
            } else if (self) {
                bool busy = false;
                try {
                    std::rethrow_exception(result.error);
                } catch (const DatabaseError& error) {
                    busy = error.isBusy();
                } catch (...) {
                }
                self->fail(result.errorText(), busy, std::move(targets), std::move(done));
            } else {
                Logger(Logger::korvaneSubsystem(), "application")
                    .error("Failed to delete from history. {}", Private(result.errorText()));
            }
        });
}

void HistoryDeleter::setDeleting(int change) {
    deleting_ += change;
    emit deletingChanged();
}

void HistoryDeleter::fail(const std::string& reason, bool busy, std::vector<std::string> targets,
                          std::function<void()> done) {
    log_.error("Failed to delete from history. {}", Private(reason));
    QString text = tr("Failed to delete the selected items from history.");
    if (busy) {
        //: Second sentence of the alert of a failed deletion
        text += QStringLiteral(" ") +
                tr("Another program kept the history database locked. Try again once it is done.");
    }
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
