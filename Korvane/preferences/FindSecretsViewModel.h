#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Korvane/preferences/ListDeletionModel.h"
#include "Korvane/preferences/SecretScan.h"
#include "Korvane/support/ServiceThread.h"
#include "Korvane/support/WorkerThread.h"

namespace korvane {

// The secret finder: reads one summary per distinct stored command on the data service's
// worker, redacts every command on a thread of its own, and lists the commands that
// redaction changes, newest first. The chosen commands are deleted with every run (each run
// becomes a tombstone that the agent uploads as a deletion), and the full-text index is merged
// and the write-ahead log emptied, so that the files keep no copy of them. Stored commands are
// never rewritten, and the rows expose only the redacted texts: the stored text is the model's
// private key of a row and never leaves it.
//
// Stopping (the sheet closes) ends the summaries' statement and the redaction; nothing lands
// afterwards and no failure is reported. A deletion is never stopped: it outlives the model
// and still announces "history.deleted".
class FindSecretsViewModel : public ListDeletionModel {
    Q_OBJECT

  public:
    // What redacts the summaries: scanForSecrets() unless a test or a picture needs to hold
    // the scan at a given point.
    using Scanner = std::function<std::vector<SecretMatch>(
        const std::vector<CommandSummary>&, std::stop_token, const std::function<void(size_t)>&)>;

    // `dataService` must outlive the model.
    explicit FindSecretsViewModel(ServiceThread& dataService, QObject* parent = nullptr,
                                  Scanner scanner = {});
    ~FindSecretsViewModel() override;

    // Starts the scan (once).
    void scan();

    // Scanning: the matches are not known yet.
    bool isScanning() const { return !matches_.has_value(); }
    // While the summaries are read, the number of distinct commands is unknown (0).
    int64_t total() const { return total_; }
    // Distinct commands redacted so far.
    int64_t examined() const { return examined_; }

    // The listed commands, in order; each row shows only these texts.
    int rowCount() const override;
    QString redactedText(int row) const;
    // The same as stored, for reading only its beginning.
    std::string_view storedRedactedText(int row) const;
    // "12 runs"
    QString runsText(int row) const;
    // The newest run's day ("Jun 20, 2024") in the user's locale and time zone; empty without one.
    QString dateText(int row) const;

    // "Delete every run of 2 commands?"
    QString confirmationTitle() const override;
    QString confirmationMessage() const override;

  signals:
    void progressChanged();
    // The rows changed (the scan ended, or deleted commands left the list).
    void matchesChanged();

  protected:
    // A row's key: its stored command, with which every run of it is deleted.
    std::string rowKey(int row) const override;
    bool isListComplete() const override { return !isScanning(); }
    void deleteKeys(std::set<std::string> commands) override;

  private:
    void redact(std::vector<CommandSummary> summaries);
    void setMatches(std::vector<SecretMatch> matches);
    void deleted(const std::set<std::string>& commands);

    ServiceThread& dataService_;
    Scanner scanner_;
    bool started_ = false;
    int64_t total_ = 0;
    int64_t examined_ = 0;
    std::optional<std::vector<SecretMatch>> matches_;
    // Last, so that it is joined before anything its jobs report to goes away.
    std::unique_ptr<WorkerThread> worker_;
};

}  // namespace korvane
