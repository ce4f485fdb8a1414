#pragma once

#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Korvane/preferences/ListDeletionModel.h"
#include "Korvane/support/ServiceThread.h"
#include "Korvane/support/WorkerThread.h"
#include "KorvaneKit/storage/HistoryExcludeExpression.h"
#include "KorvaneKit/storage/HistoryItem.h"

namespace korvane {

// The review of the stored history against the stored exclude expression: reads every row of
// the history table in pages of 1000, newest first, on the data service's worker, matches
// each page's commands on a thread of its own with the expression that `kovo record` applies,
// and lists the matching runs (one row per run, at most 1000 offered). A run on which the
// expression could not decide in time is never listed (recording would have refused it, but it
// may well not match): it is counted, and the sheet says how many there were. The confirmed
// deletion tombstones exactly the chosen runs; after it the sheet closes.
//
// Stopping (the sheet closes) ends the running read and the matching; nothing lands afterwards
// and no failure is reported. A deletion is never stopped: it outlives the model and still
// announces "history.deleted".
class ReviewStoredDataViewModel : public ListDeletionModel {
    Q_OBJECT

  public:
    static constexpr int64_t pageSize = 1000;
    // The most runs listed and offered; a scan stops once more than this matched.
    static constexpr int64_t matchLimit = 1000;

    // What one page gave: its runs whose commands `expression` matches, in page order, and
    // how many of its runs the expression could not decide on in time.
    struct PageMatches {
        std::vector<HistoryItem> runs;
        int64_t undecided = 0;
    };
    // What matches one page. A stop request ends it with CancellationError. Replaceable so
    // that a test or a picture can hold the scan at a given page.
    using Matcher = std::function<PageMatches(const std::vector<HistoryItem>& page,
                                              const HistoryExcludeExpression& expression,
                                              std::stop_token stop)>;
    // The matching of the application: every row with a command, checking for a stop every
    // 256 rows and after every run that ran out of time.
    static PageMatches matchPage(const std::vector<HistoryItem>& page,
                                 const HistoryExcludeExpression& expression, std::stop_token stop);

    // `dataService` must outlive the model.
    explicit ReviewStoredDataViewModel(ServiceThread& dataService, QObject* parent = nullptr,
                                       Matcher matcher = {});
    ~ReviewStoredDataViewModel() override;

    // Starts the scan (once).
    void load();

    // "Matching stored history to the exclusion expression"; once that ended, how many runs
    // it found ("Found 3 runs that match the exclusion expression"), or that there is no
    // expression to match; "Deleting items" during a deletion.
    const QString& title() const { return title_; }
    // Every row of the history table (-1 until it is read), and the rows examined so far.
    int64_t total() const { return total_; }
    int64_t examined() const { return examined_; }
    // The scan ran to its end (with an expression and without a failed read).
    bool isFinished() const { return finished_; }
    // The runs examined so far on which the expression could not decide in time.
    int64_t undecided() const { return undecided_; }
    // Once the scan ended with such runs, how many there were and why they are not listed
    // ("2 runs could not be checked: …"); empty otherwise.
    const QString& undecidedNote() const { return undecidedNote_; }
    // Nothing more to scan: finished, or there was no usable expression to match.
    bool isConcluded() const { return concluded_; }

    // The listed runs: the first 1000 that matched.
    int rowCount() const override;
    QString commandText(int row) const;
    // The listed run's command as stored, for reading only its beginning.
    std::string_view storedCommand(int row) const;
    // When and where the listed run ran: "Dec 13, 2026, 6:38:32 PM · ~/src"; runs of one
    // command differ here.
    QString runText(int row) const;

    // "Delete 2 commands from history?"
    QString confirmationTitle() const override;
    QString confirmationMessage() const override;

  signals:
    void titleChanged();
    void progressChanged();
    void rowsChanged();
    void finishedChanged();
    // The deletion succeeded: the sheet closes.
    void dismissRequested();

  protected:
    // A row's key: its run's id, so that exactly the chosen runs are deleted.
    std::string rowKey(int row) const override;
    bool isListComplete() const override { return finished_; }
    void deleteKeys(std::set<std::string> ids) override;

  private:
    void readPage(std::optional<std::string> cursor);
    void matchRead(std::vector<HistoryItem> page);
    // A read failed: reported unless it was stopped.
    void readFailed(const std::exception_ptr& error, const std::string& text);
    void conclude(QString title);

    ServiceThread& dataService_;
    Matcher matcher_;
    bool started_ = false;
    std::shared_ptr<const HistoryExcludeExpression> expression_;
    QString title_;
    int64_t total_ = -1;
    int64_t examined_ = 0;
    int64_t matched_ = 0;
    int64_t undecided_ = 0;
    QString undecidedNote_;
    bool finished_ = false;
    bool concluded_ = false;
    std::vector<HistoryItem> list_;
    // Last, so that it is joined before anything its jobs report to goes away.
    std::unique_ptr<WorkerThread> worker_;
};

}  // namespace korvane
