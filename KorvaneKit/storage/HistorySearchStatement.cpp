#include "KorvaneKit/storage/HistorySearchStatement.h"

#include <cmath>
#include <limits>

#include "KorvaneKit/storage/HighlightedStringPart.h"
#include "KorvaneKit/storage/HistoryColumns.h"
#include "KorvaneKit/storage/HistorySearch.h"

namespace korvane {
namespace {

// One condition of a WHERE clause: an SQL boolean expression and the values of its `?`s.
struct Condition {
    std::string sql;
    std::vector<DatabaseValue> params;
};

// Whole seconds since 1970 of a date filter. Dates beyond the 64-bit range clamp to its ends,
// which keep their meaning ("after the far future" selects nothing); a NaN date binds NULL,
// which no row's time passes.
DatabaseValue dateParameter(Date date) {
    const double seconds = secondsSince1970(date);
    if (std::isnan(seconds)) {
        return DatabaseValue::null();
    }
    if (const auto whole = unixSeconds(date)) {
        return DatabaseValue::fromInt64(*whole);
    }
    return DatabaseValue::fromInt64(seconds > 0 ? std::numeric_limits<int64_t>::max()
                                                : std::numeric_limits<int64_t>::min());
}

// The date range of `filters` on the history table under the alias `t`.
std::vector<Condition> dateConditions(const HistorySearchFilters& filters, const std::string& t) {
    std::vector<Condition> conditions;
    if (filters.startDate) {
        conditions.push_back({t + ".\"timestamp\" >= ?", {dateParameter(*filters.startDate)}});
    }
    if (filters.endDate) {
        conditions.push_back({t + ".\"timestamp\" <= ?", {dateParameter(*filters.endDate)}});
    }
    return conditions;
}

// The conditions of `filters` on the history table under the alias `t`.
std::vector<Condition> historyConditions(const HistorySearchFilters& filters,
                                         const std::string& t) {
    std::vector<Condition> conditions;
    if (filters.command) {
        conditions.push_back({t + ".cmd = ?", {DatabaseValue::fromString(*filters.command)}});
    }
    if (filters.sessionId && !filters.sessionId->empty()) {
        conditions.push_back(
            {t + ".sessionId = ?", {DatabaseValue::fromString(*filters.sessionId)}});
    }
    if (filters.pwd) {
        if (const auto directory = HistorySearch::directoryFilter(*filters.pwd)) {
            // "0" follows "/" in byte order, so the range holds exactly the paths below D.
            conditions.push_back(
                {"(" + t + ".pwd = ? OR (" + t + ".pwd > ? AND " + t + ".pwd < ?))",
                 {DatabaseValue::fromString(*directory),
                  DatabaseValue::fromString(*directory + "/"),
                  DatabaseValue::fromString(*directory + "0")}});
        }
    }
    for (auto& condition : dateConditions(filters, t)) {
        conditions.push_back(std::move(condition));
    }
    if (filters.hideFailedCommands) {
        conditions.push_back({"(" + t + ".exitCode IS NULL OR " + t + ".exitCode = 0)", {}});
    }
    if (!filters.includeSessionStart) {
        // A tombstone's NULL command fails this too.
        conditions.push_back({t + ".cmd != ''", {}});
    }
    if (!filters.includeDeleted) {
        conditions.push_back({"(" + t + ".deleted IS NULL OR " + t + ".deleted = 0)", {}});
    }
    if (filters.notUploaded) {
        conditions.push_back({t + ".uploadedTimestamp IS NULL", {}});
    }
    if (filters.addedAfterRowid) {
        conditions.push_back(
            {t + ".rowid > ?", {DatabaseValue::fromInt64(*filters.addedAfterRowid)}});
    }
    return conditions;
}

std::string whereClause(const std::vector<Condition>& conditions) {
    if (conditions.empty()) {
        return "";
    }
    std::string clause = "WHERE ";
    for (size_t i = 0; i < conditions.size(); ++i) {
        if (i > 0) {
            clause += " AND ";
        }
        clause += conditions[i].sql;
    }
    return clause;
}

void appendParams(std::vector<DatabaseValue>& params, const std::vector<Condition>& conditions) {
    for (const auto& condition : conditions) {
        params.insert(params.end(), condition.params.begin(), condition.params.end());
    }
}

const std::string& historySelectList() {
    static const std::string list = highlightedHistorySelectList(
        HighlightedStringPart::highlightStart(), HighlightedStringPart::highlightEnd());
    return list;
}

// Joining history_fts to each page row by rowid evaluates the query once per row, which for
// a prefix query on a large history means expanding the prefix a hundred times over. Here
// FTS5 evaluates it once: the rowid range lets it skip the doclists outside the page, and the
// unary "+" keeps the IN list from being handed to it as one rowid lookup per row. The page
// is used three times, so SQLite computes it once.
constexpr const char* highlightedTailOnceForPage = R"sql(
FROM history_fts
CROSS JOIN history ON history.rowid = history_fts.rowid
WHERE history_fts MATCH ?
AND history_fts.rowid BETWEEN (SELECT min(rid) FROM page) AND (SELECT max(rid) FROM page)
AND +history_fts.rowid IN (SELECT rid FROM page)
ORDER BY history.id DESC;)sql";

constexpr const char* highlightedTailPerRow = R"sql(
FROM page
CROSS JOIN history ON history.rowid = page.rid
CROSS JOIN history_fts ON history_fts.rowid = page.rid
WHERE history_fts MATCH ?
ORDER BY history.id DESC;)sql";

constexpr const char* plainTail = R"sql(
FROM page
CROSS JOIN history ON history.rowid = page.rid
ORDER BY history.id DESC;)sql";

// The page's rowids (one column "rid", newest first) as the plain form selects them: every
// matching row joined to its history row and sorted by id. Without the limit's `?`.
// With `timeRangeFirst`, the rows come from the timestamp index's range instead, each tested
// for membership in the set of matches.
HistorySearchStatement matchesFirstPage(const std::optional<std::string>& query,
                                        const HistorySearchFilters& filters, bool grouped,
                                        bool newestOnly, bool timeRangeFirst = false) {
    std::vector<Condition> conditions;
    if (query && timeRangeFirst) {
        // Every row of the range lies between its least and greatest rowid, which the
        // timestamp index holds; FTS5 then skips the doclists outside them.
        const std::vector<Condition> range = dateConditions(filters, "ranged");
        const std::string bound =
            "(SELECT %s(ranged.rowid) FROM history AS ranged INDEXED BY "
            "history_timestamp " +
            whereClause(range) + ")";
        const auto boundOf = [&](const char* aggregate) {
            std::string sql = bound;
            sql.replace(sql.find("%s"), 2, aggregate);
            return sql;
        };
        Condition match{
            "+history.rowid IN (SELECT rowid FROM history_fts WHERE history_fts "
            "MATCH ? AND rowid BETWEEN " +
                boundOf("min") + " AND " + boundOf("max") + ")",
            {DatabaseValue::fromString(*query)}};
        appendParams(match.params, range);
        appendParams(match.params, range);
        conditions.push_back(std::move(match));
    } else if (query) {
        conditions.push_back({"history_fts MATCH ?", {DatabaseValue::fromString(*query)}});
    }
    for (auto& condition : historyConditions(filters, "history")) {
        conditions.push_back(std::move(condition));
    }
    // The rows added after a rowid are a short range of the table's own order: walking the id
    // index for the order instead would read every row to find them.
    const std::string history =
        filters.addedAfterRowid && !timeRangeFirst ? "history NOT INDEXED" : "history";
    const std::string source =
        timeRangeFirst ? "history INDEXED BY history_timestamp"
        : query        ? history + " INNER JOIN history_fts ON history_fts.rowid = history.rowid"
                       : history;

    HistorySearchStatement page;
    if (grouped) {
        // MAX() makes SQLite take rid from the row with the greatest id of each command.
        std::vector<Condition> outer;
        if (filters.afterId) {
            outer.push_back({"gid < ?", {DatabaseValue::fromString(*filters.afterId)}});
        }
        if (filters.beforeId) {
            outer.push_back({"gid > ?", {DatabaseValue::fromString(*filters.beforeId)}});
        }
        page.sql =
            "SELECT rid FROM (\n    SELECT history.rowid AS rid, MAX(history.id) AS gid\n    "
            "FROM " +
            source + "\n    " + whereClause(conditions) + "\n    GROUP BY history.cmd\n)\n" +
            whereClause(outer) + "\nORDER BY gid DESC\nLIMIT ?";
        appendParams(page.params, conditions);
        appendParams(page.params, outer);
        return page;
    }
    if (newestOnly) {
        // A row stays only when no newer run of its command passes the same filters.
        Condition newest{
            "NOT EXISTS (\n    SELECT 1 FROM history AS newer\n    WHERE newer.cmd = "
            "history.cmd AND newer.id > history.id",
            {}};
        for (const auto& condition : historyConditions(filters, "newer")) {
            newest.sql += " AND " + condition.sql;
            newest.params.insert(newest.params.end(), condition.params.begin(),
                                 condition.params.end());
        }
        newest.sql += "\n)";
        conditions.push_back(std::move(newest));
    }
    if (filters.afterId) {
        conditions.push_back({"history.id < ?", {DatabaseValue::fromString(*filters.afterId)}});
    }
    if (filters.beforeId) {
        conditions.push_back({"history.id > ?", {DatabaseValue::fromString(*filters.beforeId)}});
    }
    page.sql = "SELECT history.rowid AS rid\nFROM " + source + "\n" + whereClause(conditions) +
               "\nORDER BY history.id DESC\nLIMIT ?";
    appendParams(page.params, conditions);
    return page;
}

// The same page walking the id index newest first. As a membership test, the unary "+" keeps
// SQLite from turning it into a lookup of each match by rowid (and then sorting them all); the
// subquery depends on no row, so its set is built once. Tested for each row, the query's
// condition comes last, after the filters that need no index. Grouped, a row stands for its
// command when no newer row of that command passes the same tests, which is the row MAX(id)
// picks; IS groups the NULL commands of tombstones as GROUP BY does.
HistorySearchStatement newestFirstPage(const std::string& query,
                                       const HistorySearchFilters& filters, bool grouped,
                                       bool eachRowTested, bool withCommand = false) {
    const auto tests = [&](const std::string& t) {
        std::vector<Condition> conditions = historyConditions(filters, t);
        Condition match{eachRowTested
                            ? "EXISTS (SELECT 1 FROM history_fts WHERE history_fts MATCH ? AND "
                              "history_fts.rowid = " +
                                  t + ".rowid)"
                            : "+" + t +
                                  ".rowid IN (SELECT rowid FROM history_fts WHERE history_fts "
                                  "MATCH ?)",
                        {DatabaseValue::fromString(query)}};
        if (eachRowTested) {
            conditions.push_back(std::move(match));
        } else {
            conditions.insert(conditions.begin(), std::move(match));
        }
        return conditions;
    };
    std::vector<Condition> conditions = tests("history");
    if (grouped) {
        Condition newest{
            "NOT EXISTS (\n    SELECT 1 FROM history AS newer\n    WHERE newer.cmd IS "
            "history.cmd AND newer.id > history.id",
            {}};
        for (const auto& condition : tests("newer")) {
            newest.sql += " AND " + condition.sql;
            newest.params.insert(newest.params.end(), condition.params.begin(),
                                 condition.params.end());
        }
        newest.sql += "\n)";
        conditions.push_back(std::move(newest));
    }
    if (filters.afterId) {
        conditions.insert(conditions.begin(),
                          {"history.id < ?", {DatabaseValue::fromString(*filters.afterId)}});
    }
    if (filters.beforeId) {
        conditions.insert(conditions.begin(),
                          {"history.id > ?", {DatabaseValue::fromString(*filters.beforeId)}});
    }
    HistorySearchStatement page;
    page.sql = std::string("SELECT history.rowid AS rid") +
               (withCommand ? ", history.id AS wid, history.cmd AS wcmd" : "") +
               "\nFROM history\n" + whereClause(conditions) + "\nORDER BY history.id DESC\nLIMIT ?";
    appendParams(page.params, conditions);
    return page;
}

HistorySearchStatement withSelectList(HistorySearchStatement statement,
                                      const std::optional<std::string>& query,
                                      HighlightEvaluation evaluation) {
    statement.sql = "WITH page AS (\n" + statement.sql + "\n)\nSELECT\n";
    if (query) {
        statement.sql += historySelectList();
        statement.sql += evaluation == HighlightEvaluation::onceForPage ? highlightedTailOnceForPage
                                                                        : highlightedTailPerRow;
        statement.params.push_back(DatabaseValue::fromString(*query));
    } else {
        statement.sql += plainHistorySelectList();
        statement.sql += plainTail;
    }
    return statement;
}

}  // namespace

HistorySearchStatement cappedMatchCountStatement(const std::string& query,
                                                 const HistorySearchFilters& filters, int64_t cap) {
    std::vector<Condition> conditions{{"history_fts MATCH ?", {DatabaseValue::fromString(query)}}};
    for (auto& condition : historyConditions(filters, "history")) {
        conditions.push_back(std::move(condition));
    }
    if (filters.afterId) {
        conditions.push_back({"history.id < ?", {DatabaseValue::fromString(*filters.afterId)}});
    }
    if (filters.beforeId) {
        conditions.push_back({"history.id > ?", {DatabaseValue::fromString(*filters.beforeId)}});
    }
    HistorySearchStatement statement{
        "SELECT count(*) FROM (\nSELECT 1 FROM history_fts\nCROSS JOIN history ON history.rowid = "
        "history_fts.rowid\n" +
            whereClause(conditions) + "\nLIMIT ?\n)",
        {}};
    appendParams(statement.params, conditions);
    statement.params.push_back(DatabaseValue::fromInt64(cap));
    return statement;
}

HistorySearchStatement cappedDateRangeCountStatement(const HistorySearchFilters& filters,
                                                     int64_t cap) {
    const std::vector<Condition> conditions = dateConditions(filters, "history");
    HistorySearchStatement statement{"SELECT count(*) FROM (\nSELECT 1 FROM history\n" +
                                         whereClause(conditions) + "\nLIMIT ?\n)",
                                     {}};
    appendParams(statement.params, conditions);
    statement.params.push_back(DatabaseValue::fromInt64(cap));
    return statement;
}

HistorySearchStatement recentMatchCountStatement(const std::string& query,
                                                 const HistorySearchFilters& filters,
                                                 int64_t rows) {
    std::vector<Condition> conditions{
        {"history_fts MATCH ?", {DatabaseValue::fromString(query)}},
        {"history_fts.rowid > (SELECT ifnull(max(rowid), 0) FROM history) - ?",
         {DatabaseValue::fromInt64(rows)}}};
    for (auto& condition : historyConditions(filters, "history")) {
        conditions.push_back(std::move(condition));
    }
    HistorySearchStatement statement{
        "SELECT count(*) FROM history_fts\nCROSS JOIN history ON history.rowid = "
        "history_fts.rowid\n" +
            whereClause(conditions),
        {}};
    appendParams(statement.params, conditions);
    return statement;
}

HistorySearchStatement historySearchStatement(const std::optional<std::string>& query,
                                              const HistorySearchFilters& filters,
                                              HighlightEvaluation evaluation, MatchPlan plan) {
    const bool hasSession = filters.sessionId && !filters.sessionId->empty();
    const bool grouped = filters.groupDuplicateCommands && (query || hasSession);
    const bool newestOnly = filters.groupDuplicateCommands && !query && !hasSession;
    const bool timeRangeFirst =
        plan == MatchPlan::timeRangeFirst && (filters.startDate || filters.endDate);
    HistorySearchStatement statement =
        query && (plan == MatchPlan::newestFirst || plan == MatchPlan::newestFirstEachRowTested)
            ? newestFirstPage(*query, filters, grouped, plan == MatchPlan::newestFirstEachRowTested)
            : matchesFirstPage(query, filters, grouped, newestOnly, timeRangeFirst);
    statement.params.push_back(DatabaseValue::fromInt64(filters.limit));
    return withSelectList(std::move(statement), query, evaluation);
}

HistorySearchStatement walkedGroupedStatement(const std::string& query,
                                              const HistorySearchFilters& filters,
                                              int64_t walkRows) {
    // The walk itself is the ungrouped newest-first page; grouping its rows afterwards builds
    // the set of matches once, where testing each row for a newer run of its command would
    // build a second one.
    HistorySearchFilters walk = filters;
    walk.groupDuplicateCommands = false;
    walk.afterId.reset();
    HistorySearchStatement statement = newestFirstPage(query, walk, false, false, true);
    statement.sql = "SELECT rid FROM (\n    SELECT rid, MAX(wid) AS gid FROM (\n" + statement.sql +
                    "\n    )\n    GROUP BY wcmd\n)\nORDER BY gid DESC\nLIMIT ?";
    statement.params.push_back(DatabaseValue::fromInt64(walkRows));
    statement.params.push_back(DatabaseValue::fromInt64(filters.limit));
    return withSelectList(std::move(statement), query, HighlightEvaluation::onceForPage);
}

}  // namespace korvane
