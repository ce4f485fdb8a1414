#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KorvaneKit/storage/CommandSummary.h"
#include "KorvaneKit/storage/Database.h"
#include "KorvaneKit/storage/HistoryItem.h"
#include "KorvaneKit/storage/HistorySearchFilters.h"
#include "KorvaneKit/storage/HistorySearchStatement.h"
#include "KorvaneKit/support/Uuid.h"

namespace korvane {

// The reads of the history table: the one search, its companion counts, and the reads by
// command text and id. Throws DatabaseError.
class HistorySearch {
  public:
    explicit HistorySearch(Database& database) : database_(database) {}

    // The history rows that pass `filters`, newest (greatest id) first, at most filters.limit
    // (with grouping: that many distinct commands, each as its newest passing run). A `text`
    // that is not blank after trimming is an FTS5 query over cmd, pwd, user and host, and
    // the matches in those four values are wrapped in the highlight markers; a query that
    // FTS5 cannot parse runs once more as quotedFTSQuery(text), whose failure is then the
    // search's, and whose empty result text gives no rows. With `interruptToken`, every
    // statement of the search may be stopped through the database's interrupter; a stopped
    // one fails with SQLite's code 9.
    std::vector<HistoryItem> searchHistory(const std::optional<std::string>& text,
                                           const HistorySearchFilters& filters,
                                           const std::optional<Uuid>& interruptToken = {});
    // The records whose command equals `command` exactly, newest first, at most `limit`.
    std::vector<HistoryItem> historyRuns(const std::string& command, int64_t limit);
    // The recorded commands: neither tombstones nor rows without a command count.
    int64_t getTotalHistoryCount();
    // The rows that wait for upload; only tombstones when `onlyDeletions` is set.
    int64_t getTotalNotUploadedHistoryCount(bool onlyDeletions);

    // The number of rows whose cmd is one of `commands` (tombstones never count).
    int64_t countHistory(const std::vector<std::string>& commands);
    // One entry per distinct non-empty cmd with its run count and latest timestamp, in no
    // fixed order. With `interruptToken` the statement may be stopped through the database's
    // interrupter; a stopped one fails with SQLite's code 9.
    std::vector<CommandSummary> commandSummaries(const std::optional<Uuid>& interruptToken = {});
    // Whether a row with this id exists (a tombstone counts).
    bool recordExists(const std::string& id);
    // How many further live runs share the stored commands of the live rows among `ids`:
    // the runs of those commands minus the rows among `ids` that have one, at least 0.
    int64_t countOtherRuns(const std::vector<std::string>& ids);
    // The ids among `ids` whose rows are tombstones.
    std::vector<std::string> tombstonedAmong(const std::vector<std::string>& ids);

    // Free text as an FTS5 query of quoted strings only: each word (separated by white space
    // or NUL) in double quotes (inner quotes doubled), a trailing "*" kept as a prefix mark;
    // words that are only "*" are dropped, so the result may be empty.
    static std::string quotedFTSQuery(std::string_view text);
    // A directory filter without its trailing slashes; absent when nothing but slashes (or
    // nothing at all) is given, which means no directory condition.
    static std::optional<std::string> directoryFilter(std::string_view directory);
    // Whether `error` is FTS5 refusing the text of a full-text query (a stray quote or
    // operator, an unknown column filter), as opposed to any other failure of the search.
    static bool isFullTextQueryError(const DatabaseError& error);

    // Whether `query` holds a prefix term longer than the full-text index's prefix indexes
    // (three characters): FTS5 then merges the doclists of every term with that prefix on
    // each evaluation, too slow to repeat for each row. A "*" follows the term, or the
    // closing quote of a phrase whose last term it is.
    static bool hasLongPrefixTerm(std::string_view query);

  private:
    // How the page of `query` is best selected, from two cheap counts of its matches.
    MatchPlan matchPlan(const std::string& query, const HistorySearchFilters& filters,
                        const std::optional<Uuid>& interruptToken);
    // Whether the date range of `filters` holds so few rows that the page is best read from
    // it, from a capped count of its rows.
    bool dateRangeIsNarrow(const HistorySearchFilters& filters,
                           const std::optional<Uuid>& interruptToken);
    std::vector<HistoryItem> runHistorySearch(const std::optional<std::string>& query,
                                              const HistorySearchFilters& filters,
                                              const std::optional<Uuid>& interruptToken);
    DatabaseResult execute(const HistorySearchStatement& statement,
                           const std::optional<Uuid>& interruptToken);

    Database& database_;
};

}  // namespace korvane
