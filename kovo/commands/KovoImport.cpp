#include "kovo/commands/KovoImport.h"

#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/HistoryItem.h"
#include "KorvaneKit/storage/ImportBatch.h"
#include "KorvaneKit/storage/ObjectID.h"
#include "KorvaneKit/support/Utf8.h"
#include "kovo/DatabaseFailure.h"
#include "kovo/Environment.h"
#include "kovo/ImportRowID.h"
#include "kovo/KeyedValues.h"
#include "kovo/ListedEntries.h"
#include "kovo/OptionDefaults.h"
#include "kovo/StandardInput.h"
#include "kovo/TakenOverBashEntries.h"
#include "kovo/TerminalOutput.h"
#include "kovo/UnkeptStartTimes.h"
#include "kovo/ZshExactCommands.h"

namespace kovo {
namespace {

using korvane::ImportBatch;
using korvane::ImportBatchError;
using korvane::RowNotStoredError;

// The import stopped before the end of its input; what() says what was and was not stored.
class ImportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

std::string entries(int64_t count) {
    return std::to_string(count) + (count == 1 ? " entry" : " entries");
}

std::string stoppedImportDescription(const ImportBatchError& error, int64_t remainingEntries) {
    std::string description = databaseFailure(error.what());
    description += ". " + entries(error.storedRows()) +
                   (error.storedRows() == 1 ? " was" : " were") + " stored";
    if (error.lostRows() > 0) {
        description += "; the " + entries(error.lostRows()) + " since the last commit " +
                       (error.lostRows() == 1 ? "was" : "were") + " not stored";
    }
    if (remainingEntries > 0) {
        description += "; the remaining " + entries(remainingEntries) + " " +
                       (remainingEntries == 1 ? "was" : "were") + " not imported";
    }
    return description + ".";
}

std::string outcomeDescription(const ImportOutcome& outcome) {
    std::string description = entries(outcome.stored) + " stored, " +
                              std::to_string(outcome.alreadyPresent) + " already present, " +
                              std::to_string(outcome.unreadable) + " unreadable, " +
                              std::to_string(outcome.notStored) + " could not be stored";
    if (outcome.excluded > 0) {
        description += ", " + std::to_string(outcome.excluded) +
                       " excluded by your history exclusion expression";
    }
    return description;
}

// A command and a start second as one key: a hash, to keep a large listing's memory small.
uint64_t listedSecondKey(std::string_view command, int64_t second) {
    return std::hash<std::string_view>{}(command) ^
           (static_cast<uint64_t>(second) * 0x9E3779B97F4A7C15ull);
}

// The entries are views into the listing, mostly met in order: each line number is counted on
// from the one before.
class LineNumbers {
  public:
    explicit LineNumbers(std::string_view listing) : listing_(listing), counted_(listing.data()) {}

    int64_t of(std::string_view entry) {
        if (entry.data() < counted_) {
            // Entries without kept start times are taken up after the others.
            counted_ = listing_.data();
            line_ = 1;
        }
        line_ += std::count(counted_, entry.data(), '\n');
        counted_ = entry.data();
        return line_;
    }

  private:
    std::string_view listing_;
    const char* counted_;
    int64_t line_ = 1;
};

}  // namespace

void KovoImport::declare(CLI::App& command) {
    // -h asks for help, as in every other command; the host is named by --hostname alone.
    usernameOption_ = command.add_option("-u,--username", username_, "set username");
    hostnameOption_ = command.add_option("--hostname", hostname_, "set hostname");
    shellOption_ = command.add_option("--shell", shell_, "set shell");
}

void KovoImport::run() {
    defaultWhenLeftOut(*usernameOption_, username_, defaultUserName);
    defaultWhenLeftOut(*hostnameOption_, hostname_, hostName);
    defaultWhenLeftOut(*shellOption_, shell_, defaultShell);
    // A failure leaves the run and is reported once, as the tool's "Error:" line.
    StandardInputBytes bytes = StandardInputBytes::read();
    std::string_view input = bytes.view();
    if (input.empty()) {
        writeStandardError("kovo did not received any data\n");
        return;
    }
    std::string repaired;
    if (!korvane::isValidUtf8(input)) {
        repaired = korvane::repairingUtf8(input);  // each ill-formed sequence becomes U+FFFD
        bytes = {};
        input = repaired;
    }
    // Options and their defaults come from the shell as bytes; the database holds valid UTF-8.
    for (std::string* value : {&username_, &hostname_, &shell_}) {
        *value = korvane::repairingUtf8(*value);
    }
    const ImportOutcome outcome = importHistory(historyLineFormatForShell(shell_), input);
    if (outcome.notStored > 0) {
        throw ImportError(databaseFailure(outcome.notStoredReason) + ". " +
                          outcomeDescription(outcome));
    }
    writeStandardError(outcomeDescription(outcome) + "\n");
}

ImportOutcome KovoImport::importHistory(HistoryLineFormat format, std::string_view text) {
    // What follows a zsh listing is read before the database is opened.
    const ZshListing zsh = format == HistoryLineFormat::zsh ? splitZshListing(text) : ZshListing{};
    korvane::DataService dataService;
    const auto exclude = dataService.getHistoryExcludeExpressionAsRegularExpression();
    // Identifiers use this machine's name whatever --hostname says, so that a second import
    // of the same listing meets the rows of the first.
    const std::string idHostName = hostName();

    ImportOutcome outcome;
    LineNumbers lines(text);
    // Listings can hold escape sequences; on a terminal they would act instead of being read.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    const auto report = [&](std::string_view entry, const std::string& message) {
        const std::string located = "line " + std::to_string(lines.of(entry)) + ": " + message;
        writeStandardError(terminal ? visibleOnTerminal(located) : located);
    };

    // What only the whole listing shows is found before anything is stored, and the entries
    // are then walked again: each is read (matched and converted) once, and kept as a few
    // bytes beside the listing, which costs less than holding every converted entry.
    const ListedEntries entries(format == HistoryLineFormat::zsh ? zsh.listing : text, format);
    // The command an entry stands for, with the command that zsh gave exactly in place of the
    // listed one; `listed` is what the listing shows, when it reads otherwise.
    struct EntryCommand {
        std::string command;
        std::optional<std::string> listed;
    };
    const auto commandOf = [&](const ListedLine& line) {
        EntryCommand entryCommand{listedCommandText(format, line.command), std::nullopt};
        if (line.histId) {
            const std::optional<std::string_view> exact = zsh.exactCommands.find(*line.histId);
            if (exact && *exact != entryCommand.command) {
                entryCommand.listed = std::exchange(entryCommand.command, std::string(*exact));
            }
        }
        return entryCommand;
    };
    ListedEntry entry;

    // Which start times the shell did not keep.
    std::optional<int64_t> unkeptSecond;
    if (format != HistoryLineFormat::fish) {
        std::vector<int64_t> starts;
        starts.reserve(entries.size());
        // The commands of the first few readable entries, for a short history file read
        // without times (shortLeadingGroup()).
        std::vector<std::string> firstCommands;
        for (auto cursor = entries.cursor(); cursor.next(entry);) {
            if (entry.failure) {
                continue;
            }
            if (starts.size() < static_cast<size_t>(readingTimeEntries)) {
                firstCommands.push_back(commandOf(entry.line).command);
            }
            starts.push_back(entry.line.startSeconds);
        }
        unkeptSecond = unkeptStartSecond(starts);
        const auto leading = static_cast<size_t>(shortLeadingGroup(starts));
        if (!unkeptSecond && leading > 0) {
            // Taken for the second a short history file was read only on what real times
            // cannot show: the group lists, in the order they ran, the runs this machine
            // stored last before that second (the runs of the sessions that wrote the file,
            // all of them but what the hook could not see, such as the `exit` that ended a
            // session). An entry of real times that no row holds is stored with its time.
            firstCommands.resize(leading);
            std::vector<std::string> group;
            for (const std::string& command : firstCommands) {
                if (!exclude || !exclude->excludes(command)) {
                    group.push_back(dataService.historyCommandAsStored(command));
                }
            }
            // Room for runs the shell kept one entry for.
            const auto latest = dataService.latestHistoryCommandsBefore(
                shell_, hostname_, starts.front(), 4 * readingTimeEntries);
            if (latestRunsListedInOrder(group, latest) >= readingTimeRuns) {
                unkeptSecond = starts.front();
            }
        }
    }
    // The second the shell read its history file without times, when there is one.
    const bool anyUnkept = unkeptSecond.has_value();
    const int64_t unkept = unkeptSecond.value_or(0);

    // Which commands the listing shows in which seconds: listedSecondKey() of every readable
    // entry with a kept time, sorted, and the keys shown more than once.
    const auto startKept = [&](const ListedEntry& listed) {
        return !anyUnkept || listed.line.startSeconds != unkept;
    };
    size_t keptStarts = 0;
    for (auto cursor = entries.cursor(); cursor.next(entry);) {
        keptStarts += !entry.failure && startKept(entry) ? 1 : 0;
    }
    std::vector<uint64_t> listedSeconds;
    listedSeconds.reserve(keptStarts);
    for (auto cursor = entries.cursor(); cursor.next(entry);) {
        if (!entry.failure && startKept(entry)) {
            listedSeconds.push_back(
                listedSecondKey(commandOf(entry.line).command, entry.line.startSeconds));
        }
    }
    std::sort(listedSeconds.begin(), listedSeconds.end());
    const auto listedAt = [&](const std::string& command, int64_t second) {
        return std::binary_search(listedSeconds.begin(), listedSeconds.end(),
                                  listedSecondKey(command, second));
    };
    std::vector<uint64_t> repeatedSeconds;
    for (auto at = std::adjacent_find(listedSeconds.begin(), listedSeconds.end());
         at != listedSeconds.end();) {
        repeatedSeconds.push_back(*at);
        at =
            std::adjacent_find(std::upper_bound(at, listedSeconds.end(), *at), listedSeconds.end());
    }

    // Entries without a start time are stored only where this machine's history (the rows of
    // the host the import stores, live or deleted) holds their command fewer times than the
    // listing does: a later listing shows the entries of earlier sessions without their times,
    // and the rows of them that recording or an earlier import stored (with their times) already
    // hold them, while another machine's runs never stand for this one's, and a deleted run
    // stays deleted. By a hash of the command as stored, each count
    // read once: two commands that share one only count higher, which may leave out an entry
    // that shares a command's hash, once in 2^64.
    struct CommandRuns {
        int64_t listed = 0;
        // Read from the database at the first entry without a kept time (-1 until then), and
        // counting the rows stored since.
        int64_t held = -1;
        int64_t unkeptBefore = 0;  // entries without kept times taken up so far
    };
    KeyedValues<CommandRuns> runs;
    if (anyUnkept) {
        std::vector<uint64_t> keys;
        keys.reserve(entries.size());
        for (auto cursor = entries.cursor(); cursor.next(entry);) {
            if (entry.failure) {
                continue;
            }
            const std::string command = commandOf(entry.line).command;
            if (!exclude || !exclude->excludes(command)) {
                keys.push_back(
                    std::hash<std::string>{}(dataService.historyCommandAsStored(command)));
            }
        }
        runs = KeyedValues<CommandRuns>(
            std::move(keys), [](int64_t listed) { return CommandRuns{.listed = listed}; });
    }

    std::optional<TakenOverBashEntries> takenOver;
    if (format == HistoryLineFormat::fish) {
        takenOver.emplace(entries, dataService, hostname_,
                          [&](const ListedLine& line) -> std::optional<std::string> {
                              std::string command = commandOf(line).command;
                              if (exclude && exclude->excludes(command)) {
                                  return std::nullopt;
                              }
                              return dataService.historyCommandAsStored(command);
                          });
    }

    // The batch takes the write lock: only once the listing has been read through.
    ImportBatch batch(dataService);
    // Entries so far of a start second and command shown more than once (by their hash): how
    // many rows of an earlier import of the same history already hold an entry, whatever
    // number the listing gives it now. A hash keeps a large listing's memory small; two
    // entries that share one only count higher, which may store an entry again but never
    // leaves one out.
    std::unordered_map<uint64_t, int64_t> keptOccurrences;

    size_t handled = 0;    // entries taken up so far, to say how many remain
    int64_t rowIndex = 0;  // fish: save attempts so far, the index of its identifiers
    const auto store = [&](const ListedEntry& listedEntry, EntryCommand entryCommand) {
        const auto remaining = static_cast<int64_t>(entries.size() - handled);
        const ListedLine& line = listedEntry.line;
        const bool fish = format == HistoryLineFormat::fish;
        const int64_t index = fish ? rowIndex : line.histId.value_or(0);
        const korvane::Date start =
            korvane::dateFromSecondsSince1970(static_cast<double>(line.startSeconds));
        std::string id = importRowID(start, index, idHostName);
        std::vector<std::string> formerIDs;
        if (takenOver && takenOver->holds(line, entryCommand.command)) {
            ++outcome.alreadyPresent;
            ++rowIndex;  // as if stored, so that the entries after it keep their indexes
            try {
                batch.passOver();
            } catch (const ImportBatchError& error) {
                throw ImportError(stoppedImportDescription(error, remaining));
            }
            return;
        }
        const bool kept = startKept(listedEntry);
        CommandRuns* commandRuns = nullptr;
        if (!kept) {
            const std::string stored = dataService.historyCommandAsStored(entryCommand.command);
            commandRuns = &runs[std::hash<std::string>{}(stored)];
            if (commandRuns->held < 0) {
                commandRuns->held = dataService.countHistoryRuns(stored, shell_, hostname_);
            }
            if (commandRuns->held >= commandRuns->listed) {
                ++outcome.alreadyPresent;
                try {
                    batch.passOver();
                } catch (const ImportBatchError& error) {
                    throw ImportError(stoppedImportDescription(error, remaining));
                }
                return;
            }
        }
        if (!kept) {
            // A listing that shows the same reading time again (the same text imported
            // again) meets the rows stored under it by imports that took it for a start.
            formerIDs.push_back(std::move(id));
            // Built from the listed text, as imports did before zsh gave exact commands, so
            // that their rows keep meeting these entries.
            const std::string& listed =
                entryCommand.listed ? *entryCommand.listed : entryCommand.command;
            // Derived from the text as stored, with the database's key: nothing of what
            // redaction removes may reach an identifier.
            id = dataService.derivedHistoryID(
                unkeptStartBaseRowID(line.histId.value_or(0), idHostName), listed);
            // Where earlier versions put the entry, to find it there (the unkeyed one is never
            // stored). They counted the entries before by the listed text, which differs from
            // the text as stored only where redaction changed it; their rows count among the
            // held ones anyway.
            const std::string occurrenceBase =
                occurrenceBaseRowID(commandRuns->unkeptBefore++, idHostName);
            formerIDs.push_back(dataService.derivedHistoryID(occurrenceBase, listed));
            formerIDs.push_back(korvane::ObjectID::unkeyedDerived(occurrenceBase, listed));
        }
        std::optional<int64_t> sameEntriesBefore;
        korvane::ListedNeighbours neighbours;
        if (kept) {
            const uint64_t key = listedSecondKey(entryCommand.command, line.startSeconds);
            sameEntriesBefore =
                std::binary_search(repeatedSeconds.begin(), repeatedSeconds.end(), key)
                    ? keptOccurrences[key]++
                    : 0;
            neighbours = {.before = listedAt(entryCommand.command, line.startSeconds - 1),
                          .after = listedAt(entryCommand.command, line.startSeconds + 1)};
        }
        const korvane::HistoryItem item(
            std::move(id), fish ? 0 : line.histId.value_or(0), std::move(entryCommand.command),
            kept ? std::optional<korvane::Date>(start) : std::nullopt, "", "", username_, hostname_,
            std::nullopt, "", format == HistoryLineFormat::zsh ? line.duration : std::nullopt,
            shell_);
        if (fish) {
            ++rowIndex;  // a failed save uses up its index too
        }
        try {
            if (batch.add(item, formerIDs, entryCommand.listed, sameEntriesBefore, neighbours)) {
                ++outcome.stored;
                if (commandRuns != nullptr) {
                    ++commandRuns->held;
                }
            } else {
                ++outcome.alreadyPresent;
            }
        } catch (const RowNotStoredError& error) {
            if (outcome.notStored == 0) {
                outcome.notStoredReason = error.what();
            }
            std::string message = "kovo could not insert history line ";
            message += listedEntry.text;
            message += "\n";
            report(listedEntry.text, message);
            ++outcome.notStored;
        } catch (const ImportBatchError& error) {
            throw ImportError(stoppedImportDescription(error, remaining));
        }
    };

    // Entries with kept times go first, so that the rows they store count for the others.
    for (auto cursor = entries.cursor(); cursor.next(entry);) {
        if (entry.failure) {
            ++handled;
            report(entry.text,
                   HistoryLineFailure{entry.failure->kind, std::string(entry.failure->groupText)}
                       .importMessage(entry.text));
            ++outcome.unreadable;
            continue;
        }
        EntryCommand entryCommand = commandOf(entry.line);
        const bool excluded = exclude && exclude->excludes(entryCommand.command);
        if (!excluded && anyUnkept && entry.line.startSeconds == unkept) {
            continue;  // taken up below
        }
        ++handled;
        if (excluded) {
            ++outcome.excluded;
            continue;
        }
        store(entry, std::move(entryCommand));
    }
    if (anyUnkept) {
        for (auto cursor = entries.cursor(); cursor.next(entry);) {
            if (entry.failure || entry.line.startSeconds != unkept) {
                continue;
            }
            EntryCommand entryCommand = commandOf(entry.line);
            if (!exclude || !exclude->excludes(entryCommand.command)) {
                ++handled;
                store(entry, std::move(entryCommand));
            }
        }
    }
    try {
        batch.finish();
    } catch (const ImportBatchError& error) {
        throw ImportError(stoppedImportDescription(error, 0));
    }
    return outcome;
}

}  // namespace kovo
