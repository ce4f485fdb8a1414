#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Korvane/support/ServiceThread.h"
#include "KorvaneKit/insights/InsightsRecords.h"
#include "KorvaneKit/storage/HistoryItem.h"
#include "KorvaneKit/storage/HistorySearchFilters.h"

namespace korvane {

// One read of the history list: the rows and, when it was asked for, the database's data
// version and the history table's greatest rowid (0 when empty), read just before them (none
// when that read failed).
struct HistoryPage {
    std::optional<int64_t> dataVersion;
    std::vector<HistoryItem> items;
    std::optional<int64_t> lastRowid;
};

// The statistics of every live run of one command text and its latest runs, newest first.
struct CommandRuns {
    CommandRunStats stats;
    std::vector<HistoryItem> runs;
};

// What the history search model asks of the database, off the GUI thread. Every completion
// runs later on the GUI thread, and only while `receiver` exists; a stopped request completes
// with a CancellationError. Tests put a store of their own in its place to release
// completions when they choose.
class HistoryStore {
  public:
    virtual ~HistoryStore() = default;

    // Searches with `text` and `filters`; with `readDataVersion` reads the data version and the
    // greatest rowid first. Rows added after a rowid (`filters.addedAfterRowid`) are searched
    // for only when the greatest rowid was read and lies above it.
    virtual void searchHistory(QObject* receiver, std::stop_token stop,
                               std::optional<std::string> text, HistorySearchFilters filters,
                               bool readDataVersion,
                               std::function<void(JobResult<HistoryPage>)> done) = 0;
    // The database's data version (DataService::dataVersion).
    virtual void dataVersion(QObject* receiver, std::stop_token stop,
                             std::function<void(JobResult<int64_t>)> done) = 0;
    // The statistics of the command of the run `id` and at most `limit` of its latest runs.
    // The command is the run's text as stored, read by id, so that a command holding the
    // highlight markers' text is never taken for another; `command` (the run's cleaned text)
    // stands in when the row is gone. A stop request interrupts the statistics statement and
    // completes with a CancellationError; a request stopped before it began never runs and
    // never completes. A store that only searches (the date views') leaves it unanswered.
    virtual void commandRuns(QObject* receiver, std::stop_token stop, std::string id,
                             std::string command, int64_t limit,
                             std::function<void(JobResult<CommandRuns>)> done);
};

// The store of the application: the window's data service on its worker thread.
class ServiceHistoryStore final : public HistoryStore {
  public:
    explicit ServiceHistoryStore(ServiceThread& thread) : thread_(thread) {}

    void searchHistory(QObject* receiver, std::stop_token stop, std::optional<std::string> text,
                       HistorySearchFilters filters, bool readDataVersion,
                       std::function<void(JobResult<HistoryPage>)> done) override;
    void dataVersion(QObject* receiver, std::stop_token stop,
                     std::function<void(JobResult<int64_t>)> done) override;
    void commandRuns(QObject* receiver, std::stop_token stop, std::string id, std::string command,
                     int64_t limit, std::function<void(JobResult<CommandRuns>)> done) override;

  private:
    ServiceThread& thread_;
};

}  // namespace korvane
