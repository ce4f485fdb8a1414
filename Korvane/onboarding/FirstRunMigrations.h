#pragma once

#include <QObject>
#include <functional>
#include <optional>
#include <stop_token>

#include "Korvane/shell/ApplicationNotebooks.h"
#include "Korvane/support/ServiceThread.h"
#include "KorvaneKit/notebooks/LegacyNotebookSource.h"

namespace korvane {

// The two one-time migrations of a first start: the legacy notebooks of the shared database
// copied into an empty notebook store, and the whole history marked for upload again once
// (the number setting "migration.historyV3" holds 1 afterwards). Every check and migration
// reports on the GUI thread and never fails outward: a failure is logged and reported as
// "nothing to do" (the history check as "to do"). Database work runs on the data service's
// worker; the store is read on the GUI thread. Results for a destroyed object are dropped.
class FirstRunMigrations : public QObject {
    Q_OBJECT

  public:
    static constexpr const char* historyMigrationKey = "migration.historyV3";

    // `legacyNotebooks`: where the copy reads the legacy tables; those of the data service
    // when absent. `dataService` and `notebooks` outlive the object.
    FirstRunMigrations(ServiceThread& dataService, ApplicationNotebooks& notebooks,
                       std::optional<LegacyNotebookSource> legacyNotebooks = std::nullopt,
                       QObject* parent = nullptr);
    ~FirstRunMigrations() override;

    // Runs `then` once the notebook store has finished loading (at once when it has).
    void whenNotebooksLoaded(std::function<void()> then);
    // Whether the store holds a notebook, trashed ones included. A store that cannot be used
    // logs "failed to get count of v3 notebooks. …" and counts as empty.
    bool hasV3Notebooks();
    // Whether the legacy table holds a notebook, deleted ones included; a failed read logs
    // "failed to get count of v2 notebooks. …" and gives false.
    void hasV2Notebooks(std::function<void(bool)> done);
    // Copies every legacy notebook into the store in one store operation; a failure (logged
    // by the store as "failed to migrate notebooks. …") leaves the store as it was.
    void migrateNotebooks(std::function<void()> done);
    // Whether the history holds a row; a failed count logs "failed to get total history
    // count. …" and gives false.
    void hasHistory(std::function<void(bool)> done);
    // false only when the setting holds 1; a failed read gives true, without a log entry.
    void historyMigrationNeeded(std::function<void(bool)> done);
    // Clears every upload mark and stores the setting as 1 in one transaction; a failure is
    // logged as "failed to set uploaded timestamp to NULL. …" and changes nothing.
    void migrateHistory(std::function<void()> done);

  private:
    ServiceThread& dataService_;
    ApplicationNotebooks& notebooks_;
    LegacyNotebookSource legacyNotebooks_;
    std::stop_source stop_;
};

}  // namespace korvane
