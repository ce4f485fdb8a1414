/*
 * Runs the first-start checks and migrations for notebooks and history, each reporting through a
 * callback. Database work goes to the data service's worker through run, with this object and
 * stop_'s token, and the destructor requests stop on that token. The notebook store is read on the
 * calling thread, and only after whenNotebooksLoaded. Callers chain them: wait for loading, check
 * v3 then v2 notebooks, copy, then check the history and its setting before marking it.
 */
#include "Korvane/onboarding/FirstRunMigrations.h"

#include <memory>

#include "KorvaneKit/platform/Logger.h"

namespace korvane {

// Without an injected source, the legacy tables are read through the data service's own service.
FirstRunMigrations::FirstRunMigrations(ServiceThread& dataService, ApplicationNotebooks& notebooks,
                                       std::optional<LegacyNotebookSource> legacyNotebooks,
                                       QObject* parent)
    : QObject(parent),
      dataService_(dataService),
      notebooks_(notebooks),
      legacyNotebooks_(legacyNotebooks ? std::move(*legacyNotebooks)
                                       : LegacyNotebookSource::of(dataService.service())) {}

FirstRunMigrations::~FirstRunMigrations() {
    stop_.request_stop();
}

void FirstRunMigrations::whenNotebooksLoaded(std::function<void()> then) {
    if (notebooks_.isLoaded()) {
        then();
        return;
    }
    // Counting a store that is still loading would find it empty and copy the legacy
    // notebooks beside the ones it is about to show.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(&notebooks_, &ApplicationNotebooks::loaded, this,
                          [connection, then = std::move(then)] {
                              // Disconnecting before calling makes this one-shot: a later loaded
                              // signal does not run `then` again; the shared pointer lets the
                              // lambda reach its own connection.
                              QObject::disconnect(*connection);
                              then();
                          });
}

bool FirstRunMigrations::hasV3Notebooks() {
    NotebookStore& store = notebooks_.store();
    // Only an available store is counted; a loading or unavailable one logs the reason and gives
    // false, as if empty.
    if (store.state() != NotebookStore::State::available) {
        Logger::application().error("failed to get count of v3 notebooks. {}",
                                    Public(store.state() == NotebookStore::State::loading
                                               ? "the notebook store is still loading"
                                               : store.unavailableMessage()));
        return false;
    }
    return !store.fetch<Notebook>().empty();
}

void FirstRunMigrations::hasV2Notebooks(std::function<void(bool)> done) {
    dataService_.run<bool>(
        this, stop_.get_token(),
        [](DataService& service, std::stop_token) {
            return !service.listNotebooks(false, true).empty();
        },
        [done = std::move(done)](JobResult<bool> result) {
            if (!result.ok()) {
                Logger::application().error("failed to get count of v2 notebooks. {}",
                                            Public(result.errorText()));
            }
            // When the result carries no value, value_or reports that no legacy notebook was
            // found.
            done(result.value.value_or(false));
        });
}

void FirstRunMigrations::migrateNotebooks(std::function<void()> done) {
    // The store may answer after this object is gone; the QPointer is then null and `done` is
    // dropped.
    QPointer<FirstRunMigrations> self(this);
    notebooks_.store().copyLegacyNotebooks(
        legacyNotebooks_, [self, done = std::move(done)](const std::optional<std::string>&) {
            // The store logged a failure already.
            if (self) {
                done();
            }
        });
}

void FirstRunMigrations::hasHistory(std::function<void(bool)> done) {
    dataService_.run<bool>(
        this, stop_.get_token(),
        [](DataService& service, std::stop_token) { return service.getTotalHistoryCount() > 0; },
        [done = std::move(done)](JobResult<bool> result) {
            if (!result.ok()) {
                Logger::application().error("failed to get total history count. {}",
                                            Public(result.errorText()));
            }
            done(result.value.value_or(false));
        });
}

void FirstRunMigrations::historyMigrationNeeded(std::function<void(bool)> done) {
    dataService_.run<bool>(
        this, stop_.get_token(),
        [](DataService& service, std::stop_token) {
            // Any stored value other than 1 means needed; a failed read carries no value and
            // defaults to true without a log entry, so the migration runs rather than being
            // skipped.
            return service.getSettingInteger(historyMigrationKey) != 1;
        },
        [done = std::move(done)](JobResult<bool> result) { done(result.value.value_or(true)); });
}

void FirstRunMigrations::migrateHistory(std::function<void()> done) {
    dataService_.run<bool>(
        this, stop_.get_token(),
        [](DataService& service, std::stop_token) {
            // One call clears the upload marks and records the setting as 1, so a later
            // historyMigrationNeeded gives false.
            service.clearAllUploadedRecords(historyMigrationKey, 1);
            return true;
        },
        [done = std::move(done)](JobResult<bool> result) {
            if (!result.ok()) {
                Logger::application().error("failed to set uploaded timestamp to NULL. {}",
                                            Public(result.errorText()));
            }
            // `done` runs whether or not the job succeeded, so the caller goes on either way.
            done();
        });
}

}  // namespace korvane
