/*
 * Scans the whole stored history against the stored exclude expression and offers the matching
 * runs for deletion. load() reads the row count and the compiled expression on the data service.
 * Then readPage() and matchRead() take turns: each page read on the data service goes to the
 * model's own worker for matching, and its result adds the matches, moves the counters on and asks
 * for the next page after the page's last id. Every callback checks isStopped() first, so nothing
 * lands after a stop. deleteKeys() runs the deletion on the data service without the model's stop
 * token.
 */
#include "Korvane/preferences/ReviewStoredDataViewModel.h"

#include <QPointer>
#include <climits>

#include "Korvane/history/HistoryDeleter.h"
#include "Korvane/shared/DeletionFailure.h"
#include "Korvane/shell/ApplicationNotifications.h"
#include "Korvane/support/TimeFormat.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/storage/ApplicationError.h"
#include "KorvaneKit/storage/DataService.h"

namespace korvane {

namespace {

// How many rows the matching examines between two looks at its stop token.
constexpr size_t rowsBetweenStopChecks = 256;

// What load()'s single job reads: the row count for the bar and the compiled expression, which is
// absent when there is nothing to match.
struct ReviewStart {
    int64_t total = 0;
    std::optional<HistoryExcludeExpression> expression;
};

}  // namespace

ReviewStoredDataViewModel::PageMatches ReviewStoredDataViewModel::matchPage(
    const std::vector<HistoryItem>& page, const HistoryExcludeExpression& expression,
    std::stop_token stop) {
    using Verdict = HistoryExcludeExpression::Verdict;
    PageMatches matches;
    for (size_t index = 0; index < page.size(); ++index) {
        // The stop is checked at rows 0, 256, 512 and 768 of a 1000-row page, so a stop that is
        // already requested ends the page before any match.
        if (index % rowsBetweenStopChecks == 0 && stop.stop_requested()) {
            throw CancellationError();
        }
        // Session starts and tombstones have no command and are never listed.
        const HistoryItem& item = page[index];
        if (item.cmd().empty()) {
            continue;
        }
        // Not `excludes`: a run that recording would refuse for want of time may not match,
        // and what is listed here is deleted.
        switch (expression.check(item.cmd())) {
            case Verdict::matches:
                matches.runs.push_back(item);
                break;
            case Verdict::doesNotMatch:
                break;
            case Verdict::undecided:
                ++matches.undecided;
                // Each such run takes the whole time bound: look for a stop after each.
                if (stop.stop_requested()) {
                    throw CancellationError();
                }
                break;
        }
    }
    return matches;
}

// An empty matcher falls back to matchPage(). The worker belongs to this model alone, so a page's
// matching does not hold up the data service.
ReviewStoredDataViewModel::ReviewStoredDataViewModel(ServiceThread& dataService, QObject* parent,
                                                     Matcher matcher)
    : ListDeletionModel(parent),
      dataService_(dataService),
      matcher_(matcher ? std::move(matcher) : Matcher(&ReviewStoredDataViewModel::matchPage)),
      title_(tr("Matching stored history to the exclusion expression")),
      worker_(std::make_unique<WorkerThread>(QStringLiteral("HistoryReview"))) {}

// Stops first, so that a running job sees its stop token. It then destroys the worker while the
// rest of the model still exists, so that no job result reaches a model that is half destroyed.
ReviewStoredDataViewModel::~ReviewStoredDataViewModel() {
    stop();
    worker_.reset();
}

void ReviewStoredDataViewModel::load() {
    // A second call is ignored, so the counters and list are never fed by two scans.
    if (started_) {
        return;
    }
    started_ = true;
    dataService_.run<ReviewStart>(
        this, stopToken(),
        [](DataService& service, std::stop_token) {
            ReviewStart start;
            // The scan walks every row, tombstones and session starts included, so the bar
            // counts them too (the history count leaves them out).
            const auto rows = service.execute("SELECT count(*) FROM history", {}).rows;
            // count(*) gives a single row. An empty result or a missing number counts as 0 rows.
            start.total = rows.empty() ? 0 : rows.front().front().number().value_or(0);
            start.expression = service.getHistoryExcludeExpressionAsRegularExpression();
            return start;
        },
        [this](JobResult<ReviewStart> result) {
            if (isStopped()) {
                return;
            }
            if (!result.ok()) {
                readFailed(result.error, result.errorText());
                return;
            }
            total_ = result.value->total;
            // Without an expression (none stored, empty, or not compiling) there is nothing
            // to match: the bar fills and nothing can be deleted.
            if (!result.value->expression) {
                examined_ = total_;
                emit progressChanged();
                conclude(tr("There is no exclusion expression to match."));
                return;
            }
            expression_ = std::make_shared<const HistoryExcludeExpression>(
                *std::move(result.value->expression));
            emit progressChanged();
            readPage(std::nullopt);
        });
}

// A nullopt cursor reads the first page. Later pages start after the given id. Tombstones and
// session starts are included so that examined_ can reach total_.
void ReviewStoredDataViewModel::readPage(std::optional<std::string> cursor) {
    HistorySearchFilters filters;
    filters.limit = pageSize;
    filters.afterId = std::move(cursor);
    filters.includeSessionStart = true;
    filters.includeDeleted = true;
    dataService_.run<std::vector<HistoryItem>>(
        this, stopToken(),
        [filters](DataService& service, std::stop_token stop) {
            return service.searchHistory(std::nullopt, filters, stop);
        },
        [this](JobResult<std::vector<HistoryItem>> result) {
            if (isStopped()) {
                return;
            }
            if (!result.ok()) {
                readFailed(result.error, result.errorText());
                return;
            }
            matchRead(std::move(*result.value));
        });
}

void ReviewStoredDataViewModel::matchRead(std::vector<HistoryItem> page) {
    const auto read = static_cast<int64_t>(page.size());
    std::optional<std::string> cursor;
    // An empty page leaves no cursor, but read is then 0 and below pageSize, so no further page is
    // asked for.
    if (!page.empty()) {
        cursor = page.back().id();
    }
    // The page, the expression and the matcher are captured by value or by shared pointer, so the
    // worker's job reads none of the model's members.
    auto shared = std::make_shared<const std::vector<HistoryItem>>(std::move(page));
    worker_->run<PageMatches>(
        this, stopToken(),
        [shared, expression = expression_, matcher = matcher_](std::stop_token stop,
                                                               const WorkerThread::Report&) {
            return matcher(*shared, *expression, stop);
        },
        [this, read, cursor = std::move(cursor)](JobResult<PageMatches> result) {
            // Matching fails only when stopped.
            if (isStopped() || !result.ok()) {
                return;
            }
            std::vector<HistoryItem>& runs = result.value->runs;
            examined_ += read;
            matched_ += static_cast<int64_t>(runs.size());
            undecided_ += result.value->undecided;
            // The rows shown change only while fewer than matchLimit runs are listed, because
            // rowCount() caps at that limit. With 1000 already listed, further matches go into
            // list_ unseen.
            const bool shownRowsChange =
                !runs.empty() && static_cast<int64_t>(list_.size()) < matchLimit;
            list_.insert(list_.end(), std::make_move_iterator(runs.begin()),
                         std::make_move_iterator(runs.end()));
            emit progressChanged();
            if (shownRowsChange) {
                emit rowsChanged();
            }
            // A short page ends the table; more than the limit ends the scan.
            if (matched_ <= matchLimit && read == pageSize) {
                readPage(cursor);
                return;
            }
            if (matched_ > matchLimit) {
                //: %1 is the most runs the review lists
                setError(tr("Produced more than %1 matches.").arg(matchLimit));
            }
            finished_ = true;
            if (undecided_ > 0) {
                // Neither the expression nor the commands: both are what the user typed.
                Logger::application().notice(
                    "the history exclude expression did not finish in time on {} stored runs; "
                    "they are not listed",
                    undecided_);
                // The count is clamped to INT_MAX for %n. The notice logs only the count, never an
                // expression or a command.
                undecidedNote_ =
                    tr("%n run(s) could not be checked: the exclusion expression took too long "
                       "on them. They are not listed and are not deleted.",
                       nullptr, static_cast<int>(std::min<int64_t>(undecided_, INT_MAX)));
            }
            // In the last two branches matched_ is at most matchLimit, so the cast to int cannot
            // overflow.
            conclude(matched_ > matchLimit
                         //: %1 is the most runs the review lists
                         ? tr("Found more than %1 runs that match the exclusion expression")
                               .arg(matchLimit)
                         : matched_ == 0 ? tr("No stored run matches the exclusion expression")
                                         : tr("Found %n run(s) that match the exclusion expression",
                                              nullptr, static_cast<int>(matched_)));
        });
}

void ReviewStoredDataViewModel::readFailed(const std::exception_ptr& error,
                                           const std::string& text) {
    // A stopped read ends silently, so closing the sheet reports no failure.
    if (isCancellation(error)) {
        return;
    }
    Logger::application().error("Failed to load the history. {}", Public(text));
    setError(tr("Failed to load the history items."));
}

int ReviewStoredDataViewModel::rowCount() const {
    // Caps the rows at matchLimit even when list_ grew past it on the last page.
    return static_cast<int>(std::min<int64_t>(static_cast<int64_t>(list_.size()), matchLimit));
}

void ReviewStoredDataViewModel::conclude(QString title) {
    concluded_ = true;
    title_ = std::move(title);
    emit titleChanged();
    emit finishedChanged();
}

// Joins whichever of the time and the directory are present with " · ". A run that has neither
// gives an empty text, as does a row out of range.
QString ReviewStoredDataViewModel::runText(int row) const {
    if (row < 0 || row >= rowCount()) {
        return {};
    }
    const HistoryItem& item = list_[static_cast<size_t>(row)];
    QStringList parts;
    if (item.timestamp()) {
        parts.push_back(time_format::dateTime(*item.timestamp()));
    }
    if (!item.pwd().empty()) {
        parts.push_back(QString::fromStdString(abbreviatingUserHome(item.pwd())));
    }
    return parts.join(QStringLiteral(" · "));
}

QString ReviewStoredDataViewModel::commandText(int row) const {
    if (row < 0 || row >= rowCount()) {
        return {};
    }
    return QString::fromStdString(list_[static_cast<size_t>(row)].cmd());
}

std::string_view ReviewStoredDataViewModel::storedCommand(int row) const {
    if (row < 0 || row >= rowCount()) {
        return {};
    }
    return list_[static_cast<size_t>(row)].cmd();
}

// Expects a row below rowCount(): unlike the other row accessors, it has no range check.
std::string ReviewStoredDataViewModel::rowKey(int row) const {
    return list_[static_cast<size_t>(row)].id();
}

QString ReviewStoredDataViewModel::confirmationTitle() const {
    // With no pending deletion the question is built from an empty set.
    return PendingHistoryDeletion{pendingDeletion().value_or(std::set<std::string>{}), 0}
        .question();
}

QString ReviewStoredDataViewModel::confirmationMessage() const {
    return PendingHistoryDeletion{}.message();
}

void ReviewStoredDataViewModel::deleteKeys(std::set<std::string> ids) {
    title_ = tr("Deleting items");
    emit titleChanged();
    // The deletion reports to the process's notifications object, not to this model, so that
    // it ends and announces itself also when the sheet closed meanwhile.
    QPointer<ReviewStoredDataViewModel> model(this);
    // The notifications object is the job's context and the stop token is empty, so closing the
    // sheet neither stops the deletion nor drops its result.
    dataService_.run<bool>(
        &ApplicationNotifications::instance(), {},
        [list = std::vector<std::string>(ids.begin(), ids.end())](DataService& service,
                                                                  std::stop_token) {
            service.deleteHistory(list);
            return true;
        },
        [model, ids](JobResult<bool> result) {
            if (!result.ok()) {
                Logger::application().error("Failed to delete history. {}",
                                            Public(result.errorText()));
                // A long deletion commits in parts, and the parts before the failure stay
                // deleted: every window reads its history again.
                emit ApplicationNotifications::instance().historyDeleted();
                // The QPointer is null once the model was destroyed, so the failure then reaches
                // only the log and the history reload.
                if (model) {
                    model->deletionFailed(deletionFailureText(
                        tr("Failed to delete the history items."), result.error));
                }
                return;
            }
            // Other listeners learn of the deleted ids before any window reloads its history.
            emit HistoryDeletions::instance().deleted(ids);
            emit ApplicationNotifications::instance().historyDeleted();
            if (model) {
                emit model->dismissRequested();
            }
            // Checked again after the emit, since a handler of dismissRequested may have destroyed
            // the model.
            if (model) {
                model->setDeleting(false);
            }
        });
}

}  // namespace korvane
