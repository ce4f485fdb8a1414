// Saving records into the history table.

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <map>

#include "KorvaneKit/platform/ProcessNotification.h"
#include "KorvaneKit/storage/DerivationPath.h"
#include "KorvaneKit/storage/HistoryColumns.h"
#include "KorvaneKit/storage/HistoryWriter.h"
#include "KorvaneKit/storage/ObjectID.h"
#include "KorvaneKit/storage/SecretRedactor.h"
#include "KorvaneKit/storage/ShellName.h"
#include "KorvaneKit/storage/Transactions.h"

namespace korvane {
namespace {

int64_t changedRows(Database& database) {
    return ::sqlite3_changes64(database.connection().handle());
}

}  // namespace

std::string HistoryWriter::commandAsStored(const std::string& command) {
    const Database::Hold held = database_.hold();
    bool redact = true;
    try {
        redact = settings_.getRedactSecretsEnabled();
    } catch (const std::exception&) {
        // The setting cannot be read: keep secrets out of the database and try again on
        // the next save.
        redact = true;
    }
    if (redact && !command.empty()) {
        return SecretRedactor::redact(command);
    }
    return command;
}

HistoryWriter::Upserted HistoryWriter::upsert(const HistoryItem& item, const std::string& command) {
    std::vector<DatabaseValue> values = historyRowValues(item, command);
    std::string id = item.id();
    // The path of followDerivations(), with the upsert tried at each identifier first: most
    // records meet no row, and then that one statement places them. A number-less record or
    // another shell's import (even of the same command) can meet a row of another entry.
    for (int step = 0; step < maximumDerivationSteps; ++step) {
        database_.execute(historyUpsertStatement(), values);
        // The hold keeps every other statement off the connection until the count is read;
        // the triggers' writes to the full-text index do not count.
        if (changedRows(database_) > 0) {
            return {id, true};
        }
        // Only a record that changed no row pays for a second copy of its command here.
        if (rowForEntry(database_, id, DatabaseValue::fromString(command),
                        DatabaseValue::fromString(item.shell())) != RowForEntry::otherEntry) {
            return {id, false};
        }
        id = ObjectID::derived(id, command, settings_.derivedIDKey());
        values[0] = DatabaseValue::fromString(id);
    }
    throw DatabaseError::unexpected("no free identifier for " + item.id());
}

std::string HistoryWriter::saveHistory(const HistoryItem& item) {
    const Database::Hold held = database_.hold();
    return upsert(item, commandAsStored(item.cmd())).id;
}

std::string HistoryWriter::derivedID(const std::string& id, const std::string& command) {
    const Database::Hold held = database_.hold();
    return ObjectID::derived(id, commandAsStored(command), settings_.derivedIDKey());
}

std::optional<std::string> HistoryWriter::saveImportedHistory(
    const HistoryItem& item, const std::vector<std::string>& formerIDs,
    const std::optional<std::string>& listedCommand, std::optional<int64_t> sameEntriesBefore,
    ListedNeighbours listedNeighbours) {
    const Database::Hold held = database_.hold();
    std::string command = commandAsStored(item.cmd());
    const auto formerlyStored = [&](const std::string& text) {
        return std::ranges::any_of(
            formerIDs, [&](const std::string& id) { return holdsCommandOrTombstone(id, text); });
    };
    if (holdsEntry(item, command, sameEntriesBefore, listedNeighbours) || formerlyStored(command)) {
        return std::nullopt;
    }
    if (listedCommand) {
        const std::string listed = commandAsStored(*listedCommand);
        const std::optional<int64_t> second =
            item.timestamp() ? unixSeconds(*item.timestamp()) : std::nullopt;
        if (storedAlongDerivations(item.id(), listed, item.shell()) || formerlyStored(listed) ||
            (second && deletedEntries_.count(item.shell(), *second, listed) >
                           sameEntriesBefore.value_or(0))) {
            return std::nullopt;
        }
    }
    const Upserted upserted = upsert(item, command);
    return upserted.changed ? std::optional(upserted.id) : std::nullopt;
}

bool HistoryWriter::holdsCommandOrTombstone(const std::string& id, const std::string& command) {
    return !database_
                .execute("SELECT 1 FROM history WHERE id = ? AND (deleted IS 1 OR cmd IS ?)",
                         {DatabaseValue::fromString(id), DatabaseValue::fromString(command)})
                .rows.empty();
}

bool HistoryWriter::storedAlongDerivations(const std::string& id, const std::string& command,
                                           const std::string& shell) {
    const std::string key = settings_.derivedIDKey();
    // Rows that earlier versions stored along their unkeyed derivations count too.
    return storedAlongDerivations(
               id, command, shell,
               [&](const std::string& from) { return ObjectID::derived(from, command, key); }) ||
           storedAlongDerivations(id, command, shell, [&](const std::string& from) {
               return ObjectID::unkeyedDerived(from, command);
           });
}

bool HistoryWriter::storedAlongDerivations(
    const std::string& id, const std::string& command, const std::string& shell,
    const std::function<std::string(const std::string&)>& derive) {
    const auto end = followDerivations(database_, id, DatabaseValue::fromString(command),
                                       DatabaseValue::fromString(shell), derive);
    return end && end->row == RowForEntry::sameEntry;
}

int64_t HistoryWriter::countRuns(const std::string& storedCommand, const std::string& shell,
                                 const std::string& host, std::optional<int64_t> before) {
    const Database::Hold held = database_.hold();
    const auto rows =
        database_
            .execute(
                "SELECT count(*) FROM history WHERE cmd = ?1 AND host = ?3 AND "
                "korvane_shell_name(shell) = ?2 AND deleted IS NOT 1 AND (?4 IS NULL OR "
                "\"timestamp\" IS NULL OR \"timestamp\" < ?4)",
                {DatabaseValue::fromString(storedCommand),
                 DatabaseValue::fromString(std::string(ShellName::of(shell))),
                 DatabaseValue::fromString(host),
                 before ? DatabaseValue::fromInt64(*before) : DatabaseValue::null()})
            .rows;
    return (rows.empty() ? 0 : rows[0][0].number().value_or(0)) +
           deletedEntries_.countRuns(host, shell, storedCommand);
}

std::vector<std::string> HistoryWriter::latestCommandsBefore(const std::string& shell,
                                                             const std::string& host,
                                                             int64_t second, int64_t limit) {
    const Database::Hold held = database_.hold();
    // Runs of one second are taken in the order they were stored: an import stores its entries
    // in the listing's order, the hook each run as it ends. Numbers do not tell it across
    // sources, as the hook counts its session's runs and a listing the shell's entries.
    const auto rows = database_
                          .execute(
                              "SELECT cmd, \"timestamp\", sessionId, histId FROM history WHERE "
                              "\"timestamp\" < ?1 AND host = ?2 AND "
                              "korvane_shell_name(shell) = ?3 AND deleted IS NOT 1 ORDER BY "
                              "\"timestamp\" DESC, rowid DESC LIMIT ?4",
                              {DatabaseValue::fromInt64(second), DatabaseValue::fromString(host),
                               DatabaseValue::fromString(std::string(ShellName::of(shell))),
                               DatabaseValue::fromInt64(limit)})
                          .rows;
    struct Run {
        std::string command;
        int64_t second;
        std::string session;
        int64_t number;
    };
    std::vector<Run> runs;
    runs.reserve(rows.size());
    for (const auto& row : rows) {
        runs.push_back({row[0].text().value_or(""), row[1].number().value_or(0),
                        row[2].text().value_or(""), row[3].number().value_or(0)});
    }
    // The hook stores in the background, so two runs of one session in one second may be
    // stored the other way round; within a session its numbers tell the order they ran in.
    // They take the places their session's runs hold in that second.
    for (auto first = runs.begin(); first != runs.end();) {
        const auto end = std::find_if(first, runs.end(),
                                      [&](const Run& run) { return run.second != first->second; });
        std::map<std::string, std::vector<Run*>> placesOfSession;
        for (auto run = first; run != end; ++run) {
            if (!run->session.empty()) {
                placesOfSession[run->session].push_back(&*run);
            }
        }
        for (const auto& [session, places] : placesOfSession) {
            std::vector<Run> latestFirst;
            for (const Run* place : places) {
                latestFirst.push_back(*place);
            }
            std::stable_sort(latestFirst.begin(), latestFirst.end(),
                             [](const Run& a, const Run& b) { return a.number > b.number; });
            for (size_t i = 0; i < places.size(); ++i) {
                *places[i] = std::move(latestFirst[i]);
            }
        }
        first = end;
    }
    std::vector<std::string> commands;
    commands.reserve(runs.size());
    for (Run& run : runs) {
        commands.push_back(std::move(run.command));
    }
    return commands;
}

bool HistoryWriter::holdsEntry(const HistoryItem& item, const std::string& command,
                               std::optional<int64_t> sameEntriesBefore,
                               ListedNeighbours listedNeighbours) {
    const std::optional<int64_t> second =
        item.timestamp() ? unixSeconds(*item.timestamp()) : std::nullopt;
    if (!second) {
        return false;
    }
    // A shell stamps a history entry by its own clock, a hook its record by another a moment
    // before or after (fish's once the command ended, less its duration): a record holds the
    // entry also when its start lies in the second before or after, unless the listing shows
    // the command in that second too (then the record is that entry's).
    // Identifiers begin with the start second's 8 hex digits, so the (cmd, id) index finds a
    // command's rows of those seconds without visiting its other rows. Where the 32 bits wrap,
    // every identifier is a candidate and the timestamp alone decides.
    std::string first, last = "g";
    if (*second >= 1 && *second < 0xFFFFFFFE) {
        const auto prefix = [](int64_t seconds) {
            return ObjectID::generate(dateFromSecondsSince1970(static_cast<double>(seconds)), "", 0,
                                      "")
                .substr(0, 8);
        };
        first = prefix(*second - 1);
        last = prefix(*second + 2);
    }
    // Recorded and inserted rows belong to a shell session; imported ones have none.
    const auto counts =
        database_
            .execute(
                "SELECT ifnull(sum(sessionId <> '' AND (\"timestamp\" = ?4 OR (\"timestamp\" < "
                "?4 AND NOT ?6) OR (\"timestamp\" > ?4 AND NOT ?7))), 0), ifnull(sum(sessionId = "
                "'' AND \"timestamp\" = ?4), 0) FROM history WHERE cmd = ?1 AND id >= ?2 AND id < "
                "?3 AND \"timestamp\" BETWEEN ?4 - 1 AND ?4 + 1 AND korvane_shell_name(shell) = ?5 "
                "AND "
                "deleted IS NOT 1",
                {DatabaseValue::fromString(command), DatabaseValue::fromString(first),
                 DatabaseValue::fromString(last), DatabaseValue::fromInt64(*second),
                 DatabaseValue::fromString(std::string(ShellName::of(item.shell()))),
                 DatabaseValue::fromInt64(listedNeighbours.before ? 1 : 0),
                 DatabaseValue::fromInt64(listedNeighbours.after ? 1 : 0)})
            .rows;
    const auto count = [&](size_t column) {
        return counts.empty() ? 0 : counts[0][column].number().value_or(0);
    };
    // Enough imported rows hold it already on a listing imported again: no fingerprint needed.
    if (count(0) > 0 || (sameEntriesBefore && count(1) > *sameEntriesBefore)) {
        return true;
    }
    // A deleted entry stays deleted whatever number or place the listing gives it now.
    const int64_t deleted = deletedEntries_.count(item.shell(), *second, command);
    return sameEntriesBefore ? count(1) + deleted > *sameEntriesBefore : deleted > 0;
}

std::string HistoryWriter::saveHistoryWaitingForWriteLock(const HistoryItem& item) {
    WriteTransaction transaction(database_);
    std::string id = saveHistory(item);
    transaction.commit();
    return id;
}

void HistoryWriter::postHistoryChanged() {
    database_.env().notifier().post(ProcessNotification::historyChanged());
}

void HistoryWriter::optimizeFullTextIndex() {
    database_.execute("INSERT INTO history_fts(history_fts) VALUES('optimize');");
}

void HistoryWriter::truncateWriteAheadLog() {
    database_.execute("PRAGMA wal_checkpoint(TRUNCATE);");
}

}  // namespace korvane
