/*
 * Accumulates live runs into per-command, per-program and per-value totals, then emits the groups
 * the card statements would form. Each add looks the command up in an open-addressing table that
 * also resolves its program once per distinct command. It then updates counts of exit codes, timed
 * durations, days and directory, host and shell values. The row builders group commands by their
 * trimmed text, apply the statements' HAVING, and use keepTop to drop groups that cannot reach a
 * LIMIT, leaving the final order to the statement. Day numbers are stored per run and only counted
 * per day for the programs passed to programDays.
 */
#include "KorvaneKit/insights/InsightsTally.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "KorvaneKit/insights/CommandOutcome.h"
#include "KorvaneKit/storage/ShellCommand.h"
#include "KorvaneKit/support/Utf8.h"

namespace korvane {
namespace {

bool isInterruptedCode(int64_t code) {
    // A linear search over the listed interrupted codes.
    return std::ranges::find(CommandOutcome::interruptedExitCodes, code) !=
           CommandOutcome::interruptedExitCodes.end();
}

// A run that counts in duration statistics: 0 < elapsed <= 3600 and not interrupted.
bool isTimedRun(const InsightsTally::Run& run) {
    // A run without an elapsed value never counts as timed.
    if (!run.elapsed) {
        return false;
    }
    const double elapsed = numberValue(*run.elapsed);
    // An elapsed of 3600 counts and 3600.5 does not. A run without an exit code is not excluded as
    // interrupted.
    return elapsed > 0 && elapsed <= 3600 && !(run.exitCode && isInterruptedCode(*run.exitCode));
}

// SUM over no value is NULL.
TallyCell sumOrNull(int64_t value, bool summed) {
    // When no run had an exit code, these cells are NULL rather than 0.
    return summed ? TallyCell(value) : TallyCell();
}

TallyCell cellOf(const TallyNumber& number) {
    // Keeps a whole number as int64_t and a fraction as double in the cell.
    return std::visit([](auto value) { return TallyCell(value); }, number);
}

// MAX as SQL compares numbers: by value, whole or not; the first of equal values stays.
TallyNumber larger(const TallyNumber& held, const TallyNumber& other) {
    // The strict comparison keeps `held` on a tie, so a held 5 stays against 5.0.
    return numberValue(other) > numberValue(held) ? other : held;
}

// Every value with its count.
template <typename Map>
TallyRows valueCounts(const Map& map) {
    TallyRows rows;
    rows.reserve(map.size());
    // Rows come out in the map's iteration order, which is unspecified.
    for (const auto& [value, count] : map) {
        rows.push_back({value, count});
    }
    return rows;
}

// Drops the groups that cannot be among the `limit` first of a statement that orders them by
// `key`, largest first: those below the `limit`-th largest key. Groups whose key ties with it
// stay, for the statement's own ORDER BY to choose among them.
template <typename Group, typename Key>
void keepTop(std::vector<Group>& groups, size_t limit, Key key) {
    // With no more groups than `limit`, every group can make the LIMIT.
    if (groups.size() <= limit) {
        return;
    }
    const auto larger = [&](const Group& left, const Group& right) {
        return key(right) < key(left);
    };
    // With the descending comparator, nth_element puts the `limit`-th largest key at index limit -
    // 1. For keys 9, 7, 7, 5 and a limit of 2, the threshold is 7; only 5 is erased, and 9, 7, 7
    // remain in no set order.
    std::ranges::nth_element(groups, groups.begin() + static_cast<ptrdiff_t>(limit - 1), larger);
    const auto threshold = key(groups[limit - 1]);
    std::erase_if(groups, [&](const Group& group) { return key(group) < threshold; });
}

// The command without the spaces at either end, as SQL's TRIM gives it.
std::string_view spacesTrimmed(std::string_view command) {
    // Only ' ' is trimmed, not tabs or newlines; a command made only of spaces becomes empty.
    const size_t first = command.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    // For "  ls -l ", first is 2 and the last non-space is at 6, giving the 5 characters "ls -l".
    return command.substr(first, command.find_last_not_of(' ') - first + 1);
}

// "YYYY-MM-DD" of a day counted from 1970-01-01, as DATE writes it.
std::string dayText(int32_t dayNumber) {
    // The day number counts from the system clock's epoch, so negative numbers give days before
    // 1970.
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{dayNumber}}};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

}  // namespace

// True for the cards whose groups rows() or programDays() give; false for those left wholly to
// their statements.
bool InsightsTally::covers(InsightsCard card) {
    switch (card) {
        case InsightsCard::summary:
        case InsightsCard::exitCodes:
        case InsightsCard::mostFailed:
        case InsightsCard::slowest:
        case InsightsCard::programDays:
        case InsightsCard::timeByProgram:
        case InsightsCard::topDirectories:
        case InsightsCard::hosts:
        case InsightsCard::shells:
            return true;
        case InsightsCard::corrections:
        case InsightsCard::hourSlots:
        case InsightsCard::newTools:
            return false;
    }
    return false;
}

uint32_t InsightsTally::programOf(std::string_view command) {
    // The program is read as korvane_program reads its argument: repaired, up to a NUL.
    const std::string readable = repairingUtf8UpToNul(ShellCommand::examined(command));
    const std::string_view program = ShellCommand::program(readable);
    // Each distinct program name, the empty one included, gets the next index in the order first
    // seen.
    if (const auto found = programIndexes_.find(program); found != programIndexes_.end()) {
        return found->second;
    }
    const auto index = static_cast<uint32_t>(programs_.size());
    programs_.push_back(ProgramRuns{.name = std::string(program)});
    programIndexes_.emplace(std::string(program), index);
    return index;
}

InsightsTally::CommandRuns& InsightsTally::commandRuns(std::string_view command) {
    // A slot holds the command's index + 1 in its low half and the high half of its hash in
    // the other, so that most slots of other commands are passed without reading them.
    const auto slotOf = [](size_t hash, size_t index) {
        // The high 32 bits of the hash are kept as a tag, and the low half holds index + 1.
        // Command 0 is therefore stored with a low half of 1, and a slot equal to 0 is always
        // free.
        return (static_cast<uint64_t>(hash) & 0xffffffff00000000ULL) | (index + 1);
    };
    const size_t hash = TransparentHash()(command);
    const uint64_t tag = static_cast<uint64_t>(hash) & 0xffffffff00000000ULL;
    // Masking works because the slot count starts at 1024 and only ever doubles, so it stays a
    // power of two.
    const size_t mask = commandSlots_.size() - 1;
    // Linear probing that wraps through the mask. It always reaches a free slot, because the table
    // is never more than half full.
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const uint64_t held = commandSlots_[slot];
        if (held == 0) {
            commands_.push_back(CommandRuns{.command = std::string(command), .hash = hash});
            // The program is worked out only when a command is first seen; later runs reuse the
            // stored index.
            commands_.back().program = programOf(command);
            commandSlots_[slot] = slotOf(hash, commands_.size() - 1);
            break;
        }
        // The string is compared only when the tags match, so most slots of other commands are
        // passed over without touching commands_.
        if ((held & 0xffffffff00000000ULL) == tag) {
            CommandRuns& known = commands_[(held & 0xffffffffULL) - 1];
            if (known.command == command) {
                return known;
            }
        }
    }
    // Grows after an insert makes the table more than half full: the 513th command in 1024 slots
    // doubles it to 2048. Every command is then re-slotted from its stored hash, without hashing
    // its text again.
    if (commands_.size() * 2 > commandSlots_.size()) {
        // Kept at most half full, so that a lookup meets few other commands.
        commandSlots_.assign(commandSlots_.size() * 2, 0);
        const size_t wider = commandSlots_.size() - 1;
        for (size_t index = 0; index < commands_.size(); ++index) {
            size_t slot = commands_[index].hash & wider;
            while (commandSlots_[slot] != 0) {
                slot = (slot + 1) & wider;
            }
            commandSlots_[slot] = slotOf(commands_[index].hash, index);
        }
    }
    // Reached only after an insert, whose command is the last one in commands_.
    return commands_.back();
}

void InsightsTally::add(const Run& run) {
    ++runs_;
    CommandRuns& command = commandRuns(run.command);
    ++command.runs;
    ProgramRuns& program = programs_[command.program];
    ++program.runs;
    if (run.exitCode) {
        const int64_t code = *run.exitCode;
        ++withExit_;
        if (code == 0) {
            ++succeeded_;
            ++program.succeeded;
        } else {
            // Counts every nonzero code, interrupted codes included; a code of 0 is never listed.
            ++exitCodes_[code];
            if (isInterruptedCode(code)) {
                ++interrupted_;
            } else {
                // failed_ and the command's failures exclude interrupted codes.
                ++failed_;
                ++command.failed;
            }
        }
    }
    if (run.time) {
        // Keeps the earliest whole-second time of the program's runs.
        program.firstUsed = program.firstUsed ? std::min(*program.firstUsed, *run.time) : *run.time;
    }
    // A single odd time anywhere makes newToolCandidates give none.
    oddTimes_ = oddTimes_ || run.oddTime;
    if (isTimedRun(run)) {
        ++timedRuns_;
        timedSeconds_.add(*run.elapsed);
        // The command's first timed run sets `longest`; later timed runs keep the larger value.
        command.longest =
            command.timedRuns == 0 ? *run.elapsed : larger(command.longest, *run.elapsed);
        ++command.timedRuns;
        command.timedSeconds.add(*run.elapsed);
        ++program.timedRuns;
        program.timedSeconds.add(*run.elapsed);
    }
    if (run.dated) {
        ++program.datedRuns;
        if (run.dayNumber) {
            // Day numbers are only stored here and counted in programDays. A day left to SQLite's
            // DATE is counted now by its text, with a NULL day kept as nullopt.
            programDayNumbers_.emplace_back(command.program, *run.dayNumber);
        } else {
            ++program
                  .dayTexts[run.dayText ? std::optional<std::string>(*run.dayText) : std::nullopt];
        }
    }
    directories_.add(run.directory);
    hosts_.add(run.host);
    shells_.add(run.shell);
}

void InsightsTally::ValueCounts::add(const std::optional<std::string_view>& value) {
    if (!value || value->empty()) {
        return;
    }
    // last_ points into an unordered_map node, which stays in place when the map rehashes, so the
    // cached pair remains usable.
    if (last_ != nullptr && last_->first == *value) {
        ++last_->second;
        return;
    }
    auto found = counts_.find(*value);
    if (found == counts_.end()) {
        // Inserted with 0 so that the shared increment below gives it its first count.
        found = counts_.emplace(std::string(*value), 0).first;
    }
    ++found->second;
    last_ = &*found;
}

TallyRows InsightsTally::rows(InsightsCard card) const {
    switch (card) {
        case InsightsCard::summary:
            return summaryRows();
        case InsightsCard::exitCodes:
            return exitCodeRows();
        case InsightsCard::mostFailed:
            return mostFailedRows();
        case InsightsCard::slowest:
            return slowestRows();
        case InsightsCard::timeByProgram:
            return timeByProgramRows();
        case InsightsCard::topDirectories:
            return valueCounts(directories_.counts());
        case InsightsCard::hosts:
            return valueCounts(hosts_.counts());
        case InsightsCard::shells:
            return valueCounts(shells_.counts());
        case InsightsCard::programDays:  // handed out for the programs asked: programDays()
        case InsightsCard::corrections:
        case InsightsCard::hourSlots:
        case InsightsCard::newTools:
            return {};
    }
    return {};
}

std::vector<uint32_t> InsightsTally::namedPrograms() const {
    std::vector<uint32_t> named;
    for (uint32_t index = 0; index < programs_.size(); ++index) {
        if (!programs_[index].name.empty()) {
            named.push_back(index);
        }
    }
    return named;
}

std::optional<std::vector<InsightsTally::ProgramUse>> InsightsTally::newToolCandidates() const {
    if (oddTimes_) {
        return std::nullopt;
    }
    std::vector<ProgramUse> candidates;
    for (const uint32_t index : namedPrograms()) {
        const ProgramRuns& uses = programs_[index];
        // A program with 3 runs, one of them a success, and a known first time is a candidate; one
        // with 3 runs that all failed is not.
        if (uses.runs >= 3 && uses.succeeded > 0 && uses.firstUsed) {
            candidates.push_back({uses.name, *uses.firstUsed, uses.runs});
        }
    }
    return candidates;
}

TallyRows InsightsTally::programRuns() const {
    std::vector<uint32_t> dated;
    for (const uint32_t index : namedPrograms()) {
        if (programs_[index].datedRuns > 0) {
            dated.push_back(index);
        }
    }
    // Keeps the 10 programs with the most dated runs, plus any tied with the tenth.
    keepTop(dated, 10, [&](uint32_t index) { return programs_[index].datedRuns; });
    TallyRows rows;
    for (const uint32_t index : dated) {
        rows.push_back({programs_[index].name, programs_[index].datedRuns});
    }
    return rows;
}

TallyRows InsightsTally::summaryRows() const {
    const bool anyExit = withExit_ > 0;
    // One row: runs, succeeded, failed, interrupted, total timed seconds (NULL without a timed
    // run), timed runs, distinct commands, and distinct non-empty directories.
    return {{runs_, sumOrNull(succeeded_, anyExit), sumOrNull(failed_, anyExit),
             sumOrNull(interrupted_, anyExit),
             timedRuns_ > 0 ? cellOf(timedSeconds_.total()) : TallyCell(), timedRuns_,
             static_cast<int64_t>(commands_.size()),
             static_cast<int64_t>(directories_.counts().size())}};
}

TallyRows InsightsTally::exitCodeRows() const {
    TallyRows rows;
    for (const auto& [code, count] : exitCodes_) {
        rows.push_back({code, count});
    }
    return rows;
}

TallyRows InsightsTally::mostFailedRows() const {
    // Grouped by the trimmed command: every run of one command has the same trimmed form.
    struct Failing {
        std::string_view command;
        int64_t failed = 0;
        int64_t runs = 0;
    };
    // The groups with a failure first; the runs of the commands that never failed are then
    // added to the group of their trimmed form, where there is one.
    std::unordered_map<std::string_view, size_t> indexes;
    std::vector<Failing> groups;
    for (const CommandRuns& command : commands_) {
        if (command.failed == 0) {
            continue;
        }
        const std::string_view trimmed = spacesTrimmed(command.command);
        const auto [found, added] = indexes.try_emplace(trimmed, groups.size());
        if (added) {
            groups.push_back({trimmed});
        }
        groups[found->second].failed += command.failed;
        groups[found->second].runs += command.runs;
    }
    // For example, "ls x" failed once in 2 runs and " ls x" ran 3 times without failing: they form
    // one group with 1 failure and 5 runs.
    for (const CommandRuns& command : commands_) {
        if (command.failed == 0 && !groups.empty()) {
            if (const auto found = indexes.find(spacesTrimmed(command.command));
                found != indexes.end()) {
                groups[found->second].runs += command.runs;
            }
        }
    }
    // The pair compares failures first, then runs, so with equal failures the group with more runs
    // ranks higher.
    keepTop(groups, 20, [](const Failing& group) { return std::pair(group.failed, group.runs); });
    TallyRows rows;
    for (const Failing& group : groups) {
        rows.push_back({std::string(group.command), group.failed, group.runs});
    }
    return rows;
}

TallyRows InsightsTally::slowestRows() const {
    struct Timed {
        std::string_view command;
        int64_t runs = 0;
        TallySum seconds;
        TallyNumber longest = int64_t{0};
        // AVG: the sum over the count, as a double.
        double average() const { return seconds.value() / static_cast<double>(runs); }
    };
    std::unordered_map<std::string_view, size_t> indexes;
    std::vector<Timed> groups;
    for (const CommandRuns& command : commands_) {
        if (command.timedRuns == 0) {
            continue;
        }
        const std::string_view trimmed = spacesTrimmed(command.command);
        const auto [found, added] = indexes.try_emplace(trimmed, groups.size());
        if (added) {
            groups.push_back({trimmed});
        }
        Timed& timed = groups[found->second];
        // The group's longest run is the largest of its commands' longest runs, keeping the first
        // seen on a tie.
        timed.longest = timed.runs == 0 ? command.longest : larger(timed.longest, command.longest);
        timed.runs += command.timedRuns;
        timed.seconds.add(command.timedSeconds);
    }
    // The HAVING of at least 3 timed runs is applied before pruning, so a group with few runs
    // cannot set the threshold.
    std::erase_if(groups, [](const Timed& group) { return group.runs < 3; });
    keepTop(groups, 20, [](const Timed& group) { return group.average(); });
    TallyRows rows;
    for (const Timed& group : groups) {
        rows.push_back(
            {std::string(group.command), group.average(), cellOf(group.longest), group.runs});
    }
    return rows;
}

std::map<std::string, TallyRows, std::less<>> InsightsTally::programDays(
    const std::vector<std::string>& programs) const {
    // Each asked program's place among them, by program index; one pass over the runs counts
    // the days of them all, in a row of days per program.
    constexpr int32_t noPlace = -1;
    // Each program's place among the asked programs, or noPlace when it was not asked for.
    std::vector<int32_t> places(programs_.size(), noPlace);
    std::vector<uint32_t> asked;
    for (const std::string& program : programs) {
        const auto found = programIndexes_.find(program);
        // Empty names, unknown programs and repeated names are skipped, so each program gets one
        // place.
        if (!program.empty() && found != programIndexes_.end() &&
            places[found->second] == noPlace) {
            places[found->second] = static_cast<int32_t>(asked.size());
            asked.push_back(found->second);
        }
    }
    // The days the asked programs' runs span.
    std::optional<std::pair<int32_t, int32_t>> spanned;
    for (const auto& [index, day] : programDayNumbers_) {
        if (places[index] != noPlace) {
            spanned = spanned
                          ? std::pair(std::min(spanned->first, day), std::max(spanned->second, day))
                          : std::pair(day, day);
        }
    }
    const int32_t firstDay = spanned ? spanned->first : 0;
    // For days 19000 and 19002, span is 3, and counts holds 3 cells per asked program, laid out
    // one program after another.
    const size_t span = spanned ? static_cast<size_t>(spanned->second - firstDay) + 1 : 0;
    std::vector<int64_t> counts(span * asked.size());
    for (const auto& [index, day] : programDayNumbers_) {
        if (const int32_t place = places[index]; place != noPlace) {
            // A program's cell for a day is at place * span + (day - firstDay).
            ++counts[static_cast<size_t>(place) * span + static_cast<size_t>(day - firstDay)];
        }
    }
    std::map<std::string, TallyRows, std::less<>> byProgram;
    for (size_t place = 0; place < asked.size(); ++place) {
        const ProgramRuns& program = programs_[asked[place]];
        // In the order of GROUP BY day: a run without a day (NULL) first.
        std::map<std::optional<std::string>, int64_t> days = program.dayTexts;
        for (size_t offset = 0; offset < span; ++offset) {
            if (const int64_t count = counts[place * span + offset]; count > 0) {
                // Days counted by number merge with days of the same text that SQLite gave.
                days[dayText(firstDay + static_cast<int32_t>(offset))] += count;
            }
        }
        TallyRows& rows = byProgram[program.name];
        for (const auto& [day, count] : days) {
            rows.push_back({program.name, day ? TallyCell(*day) : TallyCell(), count});
        }
    }
    return byProgram;
}

TallyRows InsightsTally::timeByProgramRows() const {
    std::vector<uint32_t> timed;
    for (const uint32_t index : namedPrograms()) {
        if (programs_[index].timedRuns > 0) {
            timed.push_back(index);
        }
    }
    // Keeps the 8 programs with the most timed seconds, plus any tied with the eighth.
    keepTop(timed, 8, [&](uint32_t index) { return programs_[index].timedSeconds.value(); });
    TallyRows rows;
    for (const uint32_t index : timed) {
        const ProgramRuns& program = programs_[index];
        rows.push_back({program.name, cellOf(program.timedSeconds.total()), program.timedRuns});
    }
    return rows;
}

}  // namespace korvane
