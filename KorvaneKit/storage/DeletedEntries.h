#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "KorvaneKit/storage/Database.h"
#include "KorvaneKit/storage/SettingsStore.h"

namespace korvane {

// What stays of a deleted history entry once its row is a tombstone: a fingerprint of its
// shell, start second and command as stored, a keyed hash with the database's identifier key
// (SettingsStore::derivedIDKey()), kept per tombstone in history_deleted_entry. A listing that
// shows the entry again, under whatever number or place, is then recognised without any of its
// text being kept, and no one without the database can test a command against a fingerprint.
// Rows without a start time have none: their identifiers do not depend on a listing's numbers.
// Every deleted row with a command also keeps, in history_deleted_run, a fingerprint of its
// host, shell and command alone: a listing that shows entries without their times counts the
// deleted runs of a command as held, as it counts the live ones. Shells count by name
// (ShellName), so that "/bin/bash" and "bash" are one shell. Throws DatabaseError.
class DeletedEntries {
  public:
    DeletedEntries(Database& database, SettingsStore& settings)
        : database_(database), settings_(settings) {}

    // Keeps the fingerprint of every live row among `ids` that has a command and a start time;
    // called inside the write transaction that makes them tombstones, before it does.
    void remember(const std::vector<std::string>& ids);

    // How many deleted entries had this shell, start second and stored command.
    int64_t count(std::string_view shell, int64_t second, std::string_view command);

    // How many deleted rows, with a start time or without, had this host, shell and stored
    // command.
    int64_t countRuns(std::string_view host, std::string_view shell, std::string_view command);

  private:
    std::string fingerprint(std::string_view shell, int64_t second, std::string_view command);
    std::string runFingerprint(std::string_view host, std::string_view shell,
                               std::string_view command);
    std::string hexHash(const std::string& message);

    Database& database_;
    SettingsStore& settings_;
};

}  // namespace korvane
