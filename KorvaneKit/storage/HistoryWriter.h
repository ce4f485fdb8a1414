#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KorvaneKit/platform/Env.h"
#include "KorvaneKit/storage/Database.h"
#include "KorvaneKit/storage/DeletedEntries.h"
#include "KorvaneKit/storage/HistoryItem.h"
#include "KorvaneKit/storage/SettingsStore.h"

namespace korvane {

// Whether a listing holds an entry's command in the second before and in the second after the
// entry's own: a shell session's record of the command there stands for that entry.
struct ListedNeighbours {
    bool before = false;
    bool after = false;
};

// The write side of the history table: saving records and deleting them. Throws
// DatabaseError.
//
// A deletion leaves a tombstone: the row keeps id and ckRecordId, every other column becomes
// NULL, deleted 1, so that the sync engine uploads the deletion; the entry's fingerprint
// (DeletedEntries) stays beside it, so that no import stores it again. Deletions run in
// immediate transactions that wait for a write lock held by another process (an import) as
// long as the connection's BusyPolicy allows; one that would hold the lock longer than a second is
// committed in parts (with a pause between them for the other processes' writes), so after
// a failure the parts before it stay deleted. Each posts the history-changed signal after
// its last commit, and also after a failure once a part was committed; a failure of the
// first part posts nothing.
class HistoryWriter {
  public:
    HistoryWriter(Database& database, SettingsStore& settings)
        : database_(database), settings_(settings), deletedEntries_(database, settings) {}

    // Stores one record (an upsert on its id) and returns the id it is stored under. Redacts
    // its command first when redaction is on (also when the setting cannot be read). An
    // existing row changes only when it is not a tombstone, holds the same command of the same
    // shell and one of histId..shell differs, so a deleted record is never revived and an
    // unchanged one keeps its upload mark. A live row of that id holding another command, or
    // one of another shell, stays as it is, and the record goes under derivedID(id, command)
    // instead (again under the same rules, deriving further while the row differs). Posts
    // nothing.
    std::string saveHistory(const HistoryItem& item);
    // saveHistory() for a record read from a shell's history listing, unless a record of a
    // shell session (`record`, `insert`) already holds the same command and shell with a start
    // in the same second, or in the second before or after when `listedNeighbours` says that the
    // listing holds no entry of the command there (the hook reads the clock a moment before or
    // after the shell): the listing then repeats what the hook stored, and nothing is written.
    // Nothing is written either when a row of `formerIDs` exists that is a tombstone or holds the
    // same command (an earlier import stored the entry under that identifier). `listedCommand` is
    // how a listing that cannot show every command exactly showed this one (zsh's, with its `\n`
    // for a line break): when a row of `formerIDs`, or a row where saveHistory() would have put a
    // record of that text under the item's id, holds it, an import of that listing stored the
    // entry, and nothing is written either. A listing's numbers move when the shell's history file
    // lost its oldest entries (and fish's places with every new command), and the identifiers with
    // them. `sameEntriesBefore` counts the entries of the listing before this one with the same
    // command and start second: when more imported rows than that hold the same command and
    // shell in that second, or were deleted holding them (with the deleted recorded ones), they
    // already hold this entry, and nothing is written.
    // Returns the id it is stored under, or nothing when nothing was written: also when the
    // row it met already held exactly this record (a listing imported again).
    std::optional<std::string> saveImportedHistory(
        const HistoryItem& item, const std::vector<std::string>& formerIDs = {},
        const std::optional<std::string>& listedCommand = std::nullopt,
        std::optional<int64_t> sameEntriesBefore = std::nullopt,
        ListedNeighbours listedNeighbours = {});
    // How many rows of `host` hold `storedCommand` (a command as it is stored, see
    // commandAsStored()) of a shell of the name of `shell` (ShellName), with a start time or
    // without, live or deleted (a deleted run stays held, so that no listing brings it back).
    // With `before`, only the live ones without a start time or that start before that second
    // count, with the deleted ones.
    int64_t countRuns(const std::string& storedCommand, const std::string& shell,
                      const std::string& host, std::optional<int64_t> before = std::nullopt);
    // The commands of the live rows of `host` and a shell of the name of `shell` that started
    // before `second`, the latest first (in the order they ran), at most `limit` of them.
    std::vector<std::string> latestCommandsBefore(const std::string& shell, const std::string& host,
                                                  int64_t second, int64_t limit);
    // saveHistory() in a write transaction of its own, so that it waits for a write lock
    // held by another process (a large import) as long as the BusyPolicy allows, rather
    // than giving up after the plain statement's retries and losing the command.
    std::string saveHistoryWaitingForWriteLock(const HistoryItem& item);

    // The identifier derived from `id` for `command` as it would be stored (redacted when
    // redaction is on), with this database's key: what saveHistory() moves a record to when
    // `id` holds another command, and what imports use for entries without a start time.
    std::string derivedID(const std::string& id, const std::string& command);

    // Tells the other processes that the history table changed. Never fails or blocks.
    void postHistoryChanged();

    // Tombstones every listed row; an empty list still posts the signal.
    void deleteHistory(const std::vector<std::string>& ids);
    // Tombstones every row whose cmd is one of `commands` and returns their ids (in no fixed
    // order). Distinct texts only, at most 500 per statement.
    std::vector<std::string> deleteHistoryByCommands(const std::vector<std::string>& commands);
    // deleteHistoryByCommands() of the stored commands of the live rows among `ids`, read in
    // the same transaction; returns the ids of the rows it tombstoned.
    std::vector<std::string> deleteAllRunsOf(const std::vector<std::string>& ids);
    // Removes every row of history, notebook and notebookRow (no tombstones; nothing posted).
    void deleteAll();
    // Removes every row of history and the setting "dbsync.lastdownloadedrecordate" (no
    // tombstones; nothing posted).
    void deleteAllHistory();

    // After an import: merges the full-text index's segments and empties the write-ahead log.
    void optimizeFullTextIndex();
    void truncateWriteAheadLog();

    // A command as it is stored: redacted when redaction is on (also when the setting cannot
    // be read).
    std::string commandAsStored(const std::string& command);

  private:
    // The upsert of saveHistory(), `command` being stored: the id it went under, and whether
    // a row was inserted or changed (false: the row there already held exactly this record,
    // or is a tombstone).
    struct Upserted {
        std::string id;
        bool changed = false;
    };
    Upserted upsert(const HistoryItem& item, const std::string& command);
    bool holdsEntry(const HistoryItem& item, const std::string& command,
                    std::optional<int64_t> sameEntriesBefore, ListedNeighbours listedNeighbours);
    bool holdsCommandOrTombstone(const std::string& id, const std::string& command);
    // Whether saveHistory() of `command` under `id` would meet a row that holds it (or an
    // earlier version's, which derived without a key).
    bool storedAlongDerivations(const std::string& id, const std::string& command,
                                const std::string& shell);
    bool storedAlongDerivations(const std::string& id, const std::string& command,
                                const std::string& shell,
                                const std::function<std::string(const std::string&)>& derive);

    Database& database_;
    SettingsStore& settings_;
    DeletedEntries deletedEntries_;
};

}  // namespace korvane
