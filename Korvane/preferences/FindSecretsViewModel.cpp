#include "Korvane/preferences/FindSecretsViewModel.h"

#include <QPointer>
#include <algorithm>
#include <chrono>

#include "Korvane/history/HistoryDeleter.h"
#include "Korvane/insights/InsightsFormat.h"
#include "Korvane/shared/DeletionFailure.h"
#include "Korvane/shell/ApplicationNotifications.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/storage/ApplicationError.h"

namespace korvane {

namespace {

// Progress reaches the window at most this often, so that the bar moves without flooding
// the event loop.
constexpr auto progressInterval = std::chrono::milliseconds(100);

}  // namespace

FindSecretsViewModel::FindSecretsViewModel(ServiceThread& dataService, QObject* parent,
                                           Scanner scanner)
    : ListDeletionModel(parent),
      dataService_(dataService),
      scanner_(scanner ? std::move(scanner) : Scanner(&scanForSecrets)),
      worker_(std::make_unique<WorkerThread>(QStringLiteral("SecretScan"))) {}

FindSecretsViewModel::~FindSecretsViewModel() {
    stop();
    worker_.reset();
}

void FindSecretsViewModel::scan() {
    if (started_) {
        return;
    }
    started_ = true;
    dataService_.run<std::vector<CommandSummary>>(
        this, stopToken(),
        [](DataService& service, std::stop_token stop) { return service.commandSummaries(stop); },
        [this](JobResult<std::vector<CommandSummary>> result) {
            if (isStopped()) {
                return;
            }
            if (!result.ok()) {
                if (isCancellation(result.error)) {
                    return;
                }
                Logger::application().error("Failed to scan the history for secrets. {}",
                                            Public(result.errorText()));
                setMatches({});
                setError(tr("Failed to scan the history."));
                return;
            }
            redact(std::move(*result.value));
        });
}

void FindSecretsViewModel::redact(std::vector<CommandSummary> summaries) {
    total_ = static_cast<int64_t>(summaries.size());
    examined_ = 0;
    emit progressChanged();
    auto shared = std::make_shared<const std::vector<CommandSummary>>(std::move(summaries));
    worker_->run<std::vector<SecretMatch>>(
        this, stopToken(),
        [this, shared, scanner = scanner_](std::stop_token stop,
                                           const WorkerThread::Report& report) {
            auto reported = std::chrono::steady_clock::now();
            return scanner(*shared, stop, [&](size_t examined) {
                const auto now = std::chrono::steady_clock::now();
                if (now - reported >= progressInterval) {
                    reported = now;
                    report([this, examined] {
                        if (!isStopped() && matches_ == std::nullopt) {
                            examined_ = static_cast<int64_t>(examined);
                            emit progressChanged();
                        }
                    });
                }
            });
        },
        [this](JobResult<std::vector<SecretMatch>> result) {
            // The scan itself cannot fail; it ends early only when stopped.
            if (isStopped() || !result.ok()) {
                return;
            }
            examined_ = total_;
            emit progressChanged();
            setMatches(std::move(*result.value));
        });
}

void FindSecretsViewModel::setMatches(std::vector<SecretMatch> matches) {
    matches_ = std::move(matches);
    emit matchesChanged();
}

int FindSecretsViewModel::rowCount() const {
    return matches_ ? static_cast<int>(matches_->size()) : 0;
}

QString FindSecretsViewModel::redactedText(int row) const {
    if (row < 0 || row >= rowCount()) {
        return {};
    }
    return QString::fromStdString((*matches_)[static_cast<size_t>(row)].redacted);
}

std::string_view FindSecretsViewModel::storedRedactedText(int row) const {
    if (row < 0 || row >= rowCount()) {
        return {};
    }
    return (*matches_)[static_cast<size_t>(row)].redacted;
}

QString FindSecretsViewModel::runsText(int row) const {
    if (row < 0 || row >= rowCount()) {
        return {};
    }
    //: Below a command that looks like it holds a secret; %n is how often it ran
    return tr("%n run(s)", nullptr, static_cast<int>((*matches_)[static_cast<size_t>(row)].runs));
}

QString FindSecretsViewModel::dateText(int row) const {
    if (row < 0 || row >= rowCount()) {
        return {};
    }
    const auto& last = (*matches_)[static_cast<size_t>(row)].last;
    return last ? insights_format::date(*last) : QString();
}

std::string FindSecretsViewModel::rowKey(int row) const {
    return (*matches_)[static_cast<size_t>(row)].command;
}

QString FindSecretsViewModel::confirmationTitle() const {
    //: Title of the confirmation; %n is the number of commands whose every run is deleted
    return tr("Delete every run of %n command(s)?", nullptr,
              static_cast<int>(pendingCount().value_or(0)));
}

QString FindSecretsViewModel::confirmationMessage() const {
    return tr(
        "They are deleted from this computer and from your sync storage. You can’t undo "
        "this action.");
}

void FindSecretsViewModel::deleteKeys(std::set<std::string> commands) {
    // The deletion reports to the process's notifications object, not to this model, so that
    // it ends and announces itself also when the sheet closed meanwhile.
    QPointer<FindSecretsViewModel> model(this);
    dataService_.run<std::vector<std::string>>(
        &ApplicationNotifications::instance(), {},
        [list = std::vector<std::string>(commands.begin(), commands.end())](DataService& service,
                                                                            std::stop_token) {
            std::vector<std::string> ids = service.deleteHistory(DataService::byCommands, list);
            // The full-text index keeps a deleted row's words in its segments until they are
            // merged, and the write-ahead log keeps the pages as they were before: merged and
            // emptied, they no longer hold the secrets either. The runs are deleted already,
            // so a failure here (a busy database) is not the deletion's; the next merge after
            // an import clears the index then.
            try {
                service.optimizeFullTextIndex();
                service.truncateWriteAheadLog();
            } catch (const std::exception& error) {
                Logger::application().notice(
                    "Could not clear the deleted commands from the full-text index. {}",
                    Public(error.what()));
            }
            return ids;
        },
        [model, commands](JobResult<std::vector<std::string>> result) {
            if (!result.ok()) {
                Logger::application().error("Failed to delete the commands with secrets. {}",
                                            Public(result.errorText()));
                // A long deletion commits in parts, and the parts before the failure stay
                // deleted: every window reads its history again.
                emit ApplicationNotifications::instance().historyDeleted();
                if (model) {
                    model->deletionFailed(deletionFailureText(
                        tr("Failed to delete the selected items from history."), result.error));
                }
                return;
            }
            if (model) {
                model->deleted(commands);
            }
            emit HistoryDeletions::instance().deleted(
                std::set<std::string>(result.value->begin(), result.value->end()));
            emit ApplicationNotifications::instance().historyDeleted();
            if (model) {
                model->setDeleting(false);
            }
        });
}

void FindSecretsViewModel::deleted(const std::set<std::string>& commands) {
    if (matches_) {
        std::erase_if(*matches_,
                      [&](const SecretMatch& match) { return commands.contains(match.command); });
        emit matchesChanged();
    }
    unselect(commands);
}

}  // namespace korvane
