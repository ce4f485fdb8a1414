#include "Korvane/history/HistoryDeleter.h"

#include <QPointer>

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
    // Never stopped: a deletion the user confirmed is carried out also when the window closes
    // while it waits for the worker, and the other windows still drop its runs; only the
    // window's own report goes with the window.
    dataService_.run<std::vector<std::string>>(
        &HistoryDeletions::instance(), {},
        [chosen, everyRun](DataService& service, std::stop_token) {
            if (everyRun) {
                return service.deleteAllRunsOf(chosen);
            }
            service.deleteHistory(chosen);
            return chosen;
        },
        [self = QPointer<HistoryDeleter>(this), targets = std::move(targets),
         done = std::move(done)](JobResult<std::vector<std::string>> result) mutable {
            if (result.ok()) {
                emit HistoryDeletions::instance().deleted(
                    std::set<std::string>(result.value->begin(), result.value->end()));
                if (self) {
                    finish(done);
                }
            } else if (self) {
                self->fail(result.errorText(), std::move(targets), std::move(done));
            } else {
                Logger(Logger::korvaneSubsystem(), "application")
                    .error("Failed to delete from history. {}", Private(result.errorText()));
            }
        });
}

void HistoryDeleter::fail(const std::string& reason, std::vector<std::string> targets,
                          std::function<void()> done) {
    log_.error("Failed to delete from history. {}", Private(reason));
    emit failed(ApplicationError::internalError(
        tr("Failed to delete the selected items from history.").toStdString()));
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
