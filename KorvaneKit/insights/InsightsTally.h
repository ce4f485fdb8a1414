#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "KorvaneKit/insights/InsightsCard.h"
#include "KorvaneKit/insights/TallySum.h"

namespace korvane {

// One cell of a card's rows, as a statement gives it: text is handed out as stored.
using TallyCell = std::variant<std::monostate, int64_t, double, std::string>;
using TallyRows = std::vector<std::vector<TallyCell>>;

// The groups of the cards that only count runs by their values, gathered in one read of a
// period's live runs instead of one read per card: each card's own statement over the whole
// history would sort every run. A card's rows are the groups its statement forms, after its
// HAVING, in no particular order and without those that cannot make its LIMIT; the statement
// that reads them keeps its ORDER BY and LIMIT (InsightsTallyTable), which order them fully.
class InsightsTally {
  public:
    // One live run as read, text as stored. `dated`: its time is after 1970. Its local day is
    // `dayNumber` (days since 1970-01-01) where the reader could work it out, else `dayText`
    // as SQLite's DATE gives it (none where that is NULL).
    struct Run {
        std::string_view command;
        std::optional<int64_t> exitCode;
        std::optional<TallyNumber> elapsed;
        std::optional<std::string_view> directory;
        std::optional<std::string_view> host;
        std::optional<std::string_view> shell;
        bool dated = false;
        std::optional<int32_t> dayNumber;
        std::optional<std::string_view> dayText;
        // Its time in whole seconds; `oddTime` where it holds something else (text, a
        // fraction), which the tally cannot order as SQL does.
        std::optional<int64_t> time;
        bool oddTime = false;
    };
    // A program used in the tallied period, as the new-tools statement weighs it: its first
    // run there, its runs.
    struct ProgramUse {
        std::string program;
        int64_t firstUsed = 0;
        int64_t runs = 0;
    };

    // Whether `card` is one of the cards a tally gives.
    static bool covers(InsightsCard card);

    void add(const Run& run);
    // The groups of `card` (one the tally covers, but programs by day; none for any other).
    TallyRows rows(InsightsCard card) const;
    // The programs-by-day groups of each of `programs`, by program (none for a program the
    // tally does not hold).
    std::map<std::string, TallyRows, std::less<>> programDays(
        const std::vector<std::string>& programs) const;
    // The programs with the most runs that have a time after 1970 (and those tied with the
    // tenth): the programs among which the programs-by-day card picks its most used.
    TallyRows programRuns() const;
    // The programs that may be new in the period: at least 3 runs, one of them a success.
    // None when a run's time is odd (see Run), for then only the
    // statement finds the first run as SQL does.
    std::optional<std::vector<ProgramUse>> newToolCandidates() const;

  private:
    struct TransparentHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>()(text);
        }
    };
    template <typename Value>
    using TextMap = std::unordered_map<std::string, Value, TransparentHash, std::equal_to<>>;

    // Runs per non-empty value. Runs read in a row often share a directory, a host and a
    // shell, so the last value counted is tried before the table.
    class ValueCounts {
      public:
        void add(const std::optional<std::string_view>& value);
        const TextMap<int64_t>& counts() const { return counts_; }

      private:
        TextMap<int64_t> counts_;
        std::pair<const std::string, int64_t>* last_ = nullptr;
    };

    struct CommandRuns {
        std::string command;
        size_t hash = 0;
        int64_t runs = 0;
        int64_t failed = 0;
        int64_t timedRuns = 0;
        TallySum timedSeconds;
        TallyNumber longest = int64_t{0};
        uint32_t program = 0;
    };
    struct ProgramRuns {
        std::string name;
        int64_t runs = 0;
        int64_t succeeded = 0;
        std::optional<int64_t> firstUsed;
        int64_t datedRuns = 0;
        int64_t timedRuns = 0;
        TallySum timedSeconds;
        // Runs by SQLite's text of their day, where the reader left the day to it.
        std::map<std::optional<std::string>, int64_t> dayTexts;
    };

    TallyRows summaryRows() const;
    TallyRows exitCodeRows() const;
    TallyRows mostFailedRows() const;
    TallyRows slowestRows() const;
    TallyRows timeByProgramRows() const;
    CommandRuns& commandRuns(std::string_view command);
    uint32_t programOf(std::string_view command);
    // The indexes of the named programs (not the empty one).
    std::vector<uint32_t> namedPrograms() const;

    int64_t runs_ = 0;
    int64_t withExit_ = 0;
    int64_t succeeded_ = 0;
    int64_t failed_ = 0;
    int64_t interrupted_ = 0;
    int64_t timedRuns_ = 0;
    TallySum timedSeconds_;
    bool oddTimes_ = false;
    // Every command once, found through an open-addressing table of their indexes (+1; 0 is
    // free), for the lookup every run makes.
    std::vector<CommandRuns> commands_;
    std::vector<uint64_t> commandSlots_ = std::vector<uint64_t>(1024);
    std::unordered_map<int64_t, int64_t> exitCodes_;
    ValueCounts directories_;
    ValueCounts hosts_;
    ValueCounts shells_;
    std::vector<ProgramRuns> programs_;
    TextMap<uint32_t> programIndexes_;
    // The program and day number of every run whose day the reader worked out, in the order
    // read: counted per day only for the programs a card asks for, which are few.
    std::vector<std::pair<uint32_t, int32_t>> programDayNumbers_;
};

}  // namespace korvane
