/*
 * Tests of history search in the data service. Small helpers build rows whose ids sort like their
 * numbers, insert them with insertRow, run searchHistory with a set of filters and compare the
 * returned ids in order. Some tests reach the SQLite connection through TracedService, either to
 * record the SQL text of each statement through a trace callback or to request a stop at a chosen
 * statement. The last tests fill a varied, shuffled history and check that each alternative
 * statement form from historySearchStatement and its companions returns the same rows as the
 * per-row reference. Each test creates its TemporaryContainer before any service, so the service
 * opens its database inside it.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "KorvaneKit/storage/ApplicationError.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/HistorySearchStatement.h"
#include "support/HistoryRow.h"
#include "support/TemporaryDirectory.h"

using korvane::DatabaseError;
using korvane::DatabaseValue;
using korvane::DataService;
using korvane::Date;
using korvane::HighlightedStringPart;
using korvane::HistoryItem;
using korvane::HistorySearch;
using korvane::HistorySearchFilters;
using korvane::testing::insertRow;
using korvane::testing::TemporaryContainer;

namespace {

// The marker strings that a matched word is wrapped in within cmd(); the expected raw texts below
// are built from them.
const std::string start(HighlightedStringPart::highlightStart());
const std::string end(HighlightedStringPart::highlightEnd());

// One history row as the table stores it; ids order rows like time does.
struct Row {
    // Filled from idFor, so plain string order of ids matches the numeric order of n.
    std::string id;
    // Optional so that a test can store NULL; a tombstone relies on that, while an empty string is
    // a different case, the session-start row.
    std::optional<std::string> cmd = "ls";
    // Seconds since 1970. Rows keep this default unless a test gives a time, so many rows can
    // share one second.
    std::optional<int64_t> timestamp = 1'700'000'000;
    std::string pwd = "/home/me";
    std::string sessionId = "s1";
    std::string user = "me";
    std::string host = "box";
    // A NULL exit code is not treated as failed: the "hide failed" case keeps row 8, which has
    // none.
    std::optional<int64_t> exitCode = 0;
    // Any value marks the row as uploaded; the notUploaded filter drops such rows.
    std::optional<int64_t> uploadedTimestamp;
    // A non-NULL value hides the row unless includeDeleted is set.
    std::optional<int64_t> deleted;
};

// Zero-pads to 24 digits, for example idFor(7) is twenty-three zeros followed by 7, so idFor(10)
// sorts after idFor(9) as text. The 32-byte buffer holds the 24 digits and the terminating NUL.
std::string idFor(int n) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%024d", n);
    return buffer;
}

// Maps a Row onto the fields insertRow takes. toPwd is set to pwd, so a test that sets pwd also
// sees it as toPwd.
void insert(DataService& service, const Row& row) {
    insertRow(service, {.id = row.id,
                        .cmd = row.cmd,
                        .timestamp = row.timestamp,
                        .pwd = row.pwd,
                        .sessionId = row.sessionId,
                        .user = row.user,
                        .host = row.host,
                        .exitCode = row.exitCode,
                        .toPwd = row.pwd,
                        .uploadedTimestamp = row.uploadedTimestamp,
                        .deleted = row.deleted});
}

// A tombstone as deletion leaves it: id and ckRecordId kept, everything else NULL.
void insertTombstone(DataService& service, const std::string& id) {
    // The record identifier "rec" is what EachFilterSelectsItsRows reads back from the tombstone.
    insertRow(service, korvane::testing::tombstoneOf(id, "rec"));
}

// A limit of 100 is above the row count of every small fixture here, so by default no case is cut
// short by the limit.
HistorySearchFilters filters(int64_t limit = 100) {
    return HistorySearchFilters{.limit = limit};
}

// Keeps the result order, so each comparison checks which rows came back and also the order they
// came in.
std::vector<std::string> ids(const std::vector<HistoryItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) {
        out.push_back(item.id());
    }
    return out;
}

// Builds the expected ids from small numbers in the order given, which is newest first in the
// tests.
std::vector<std::string> idsOf(std::initializer_list<int> numbers) {
    std::vector<std::string> out;
    for (const int n : numbers) {
        out.push_back(idFor(n));
    }
    return out;
}

// Collects the SQL text (placeholders, not values) of every statement the connection runs,
// apart from those that FTS5 runs on its own tables, which name them as 'main'.'table'.
class StatementRecorder {
  public:
    // A connection has one trace callback, and this call replaces any earlier one, so only one
    // recorder or other tracer can be active at a time.
    explicit StatementRecorder(sqlite3* handle) : handle_(handle) {
        sqlite3_trace_v2(handle_, SQLITE_TRACE_STMT, &StatementRecorder::record, this);
    }
    // Removes the callback so that SQLite never calls record with a pointer to a recorder that has
    // been destroyed.
    ~StatementRecorder() { sqlite3_trace_v2(handle_, 0, nullptr, nullptr); }

    // Returns the texts gathered so far and empties the list, so each search's statements can be
    // counted and checked on their own.
    std::vector<std::string> take() { return std::exchange(texts_, {}); }

  private:
    // Called by SQLite with the statement that is about to run; sqlite3_sql gives its prepared
    // text with the placeholders still in it, not the bound values.
    static int record(unsigned, void* context, void* statement, void*) {
        const char* text = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        const std::string sql = text != nullptr ? text : "";
        // Statements whose text names 'main'. are dropped. These are the ones FTS5 runs on its own
        // tables.
        if (sql.find("'main'.") == std::string::npos) {
            static_cast<StatementRecorder*>(context)->texts_.push_back(sql);
        }
        return 0;
    }
    // Kept so the destructor can remove the callback from the same connection.
    sqlite3* handle_;
    // Filled by record in the order the statements run.
    std::vector<std::string> texts_;
};

// A data service on the temporary container whose connection the test can reach.
struct TracedService {
    // Does not own the database. It stays valid because service owns the Database for as long as
    // the struct lives.
    korvane::Database* database;
    std::unique_ptr<DataService> service;

    // The database is opened before the service takes it. Its raw pointer is read before the move,
    // because the move leaves owned empty.
    TracedService() {
        auto owned =
            std::make_unique<korvane::Database>(DataService::applicationDatabasePath(), false);
        owned->openDatabase();
        database = owned.get();
        service = std::make_unique<DataService>(std::move(owned), true);
    }
    // The raw SQLite handle, used to install trace callbacks.
    sqlite3* handle() { return database->connection().handle(); }
};

}  // namespace

// From these cases: each word is put in double quotes, with any quote inside it doubled. Trailing
// stars become a single star after the closing quote, and a word made only of stars is dropped. A
// star in the middle of a word stays inside the quotes, and text with no words left gives an empty
// string.
TEST(HistorySearch, QuotedFTSQueryQuotesEveryWord) {
    const std::pair<std::string, std::string> cases[] = {
        {"git push", "\"git\" \"push\""},
        {"kube*", "\"kube\"*"},
        {"a\"b", "\"a\"\"b\""},
        {"foo-bar  baz**", "\"foo-bar\" \"baz\"*"},
        {"**", ""},
        {"", ""},
        {" \t\n ", ""},
        {"* x *", "\"x\""},
        {"a*b", "\"a*b\""},
        // Unicode white space (no-break space, line separator) separates words too.
        {"git\u00a0log\u2028ls", "\"git\" \"log\" \"ls\""},
        {"caf\u00e9", "\"caf\u00e9\""},
    };
    // The input text is streamed with the failure message so a broken case can be identified.
    for (const auto& [text, quoted] : cases) {
        EXPECT_EQ(DataService::quotedFTSQuery(text), quoted) << text;
    }
}

// From these cases, a term counts as long when at least four characters come before its star. The
// count is in characters, not bytes: "äöü*" has three and is short, "äöüß*" has four and is long.
// Quotes, a caret, a column filter and a leading hyphen are not counted, so "pwd:ann*" is short
// and "^gits*" is long.
TEST(HistorySearch, LongPrefixTermsAreToldFromShortOnes) {
    for (const char* query : {"git", "ann*", "a* OR b* OR c*", "\"ann\"*", "pwd:ann*",
                              "NEAR(ann* git, 2)", "\"git push\"", "äöü*", "-la*"}) {
        EXPECT_FALSE(HistorySearch::hasLongPrefixTerm(query)) << query;
    }
    for (const char* query : {"anni*", "git anni*", "\"git push\"*", "\"annika\"*",
                              "(ann* OR anni*)", "{cmd pwd}:anni*", "^gits*", "äöüß*"}) {
        EXPECT_TRUE(HistorySearch::hasLongPrefixTerm(query)) << query;
    }
}

// Trailing slashes are removed. A path that is then empty, such as "/" or "///", gives nullopt,
// which means there is no directory filter.
TEST(HistorySearch, DirectoryFilterDropsTrailingSlashes) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"/Users/me/", "/Users/me"},
        {"a//", "a"},
        {"/", std::nullopt},
        {"//", std::nullopt},
        {"", std::nullopt},
        {"/Users/me", "/Users/me"},
        {"a", "a"},
        {"///", std::nullopt},
    };
    for (const auto& [text, directory] : cases) {
        EXPECT_EQ(DataService::directoryFilter(text), directory) << text;
    }
}

// Each case runs one filter over a fixed set of rows and expects the ids newest first. Row 9 is an
// empty command and only appears with includeSessionStart. Row 11 is deleted. Tombstone 12 appears
// only when both includeSessionStart and includeDeleted are set.
TEST(HistorySearch, EachFilterSelectsItsRows) {
    TemporaryContainer container;
    DataService service;
    // Rows 1 to 4 share the command "make" and differ in pwd. Rows 3 and 4 begin with "/Users/me"
    // but are sibling folders, so the directory filter has to match whole path segments rather
    // than text prefixes.
    insert(service, {.id = idFor(1), .cmd = "make", .timestamp = 100, .pwd = "/Users/me"});
    insert(service, {.id = idFor(2), .cmd = "make", .timestamp = 200, .pwd = "/Users/me/src"});
    insert(service, {.id = idFor(3), .cmd = "make", .timestamp = 300, .pwd = "/Users/meow"});
    insert(service, {.id = idFor(4), .cmd = "make", .timestamp = 400, .pwd = "/Users/me-old"});
    insert(service, {.id = idFor(5), .cmd = "vi", .timestamp = 500, .sessionId = "s2"});
    // Exit codes 1 and 130 both count as failed, so "hide failed" drops rows 6 and 7.
    insert(service, {.id = idFor(6), .cmd = "false", .timestamp = 600, .exitCode = 1});
    insert(service, {.id = idFor(7), .cmd = "sleep", .timestamp = 700, .exitCode = 130});
    insert(service, {.id = idFor(8), .cmd = "true", .timestamp = 800, .exitCode = std::nullopt});
    // The empty command stands for a session start in the cases below.
    insert(service, {.id = idFor(9), .cmd = "", .timestamp = 900});
    // A row with no timestamp. It falls out of "end beyond 64 bits", since a NULL time passes no
    // date bound, and it falls out of "not uploaded" because uploadedTimestamp is set.
    insert(service,
           {.id = idFor(10), .cmd = "rm x", .timestamp = std::nullopt, .uploadedTimestamp = 5});
    insert(service, {.id = idFor(11), .cmd = "old", .timestamp = 1100, .deleted = 1});
    insertTombstone(service, idFor(12));

    // Builds a Date from seconds. 1e300 and NaN test the conversion of dates that do not fit a
    // 64-bit second count.
    const auto at = [](double seconds) { return korvane::dateFromSecondsSince1970(seconds); };
    // In the "date range inclusive" case, a start of 200.9 still admits the row stored at 200 and
    // an end of 500.5 admits the row at 500, so the result is rows 2 to 5. A limit of -1 acts as
    // no limit, while 0 returns no rows.
    const struct {
        const char* name;
        HistorySearchFilters filters;
        std::vector<std::string> expected;
    } cases[] = {
        {"no filter", filters(), idsOf({10, 8, 7, 6, 5, 4, 3, 2, 1})},
        {"session", {.limit = 100, .sessionId = "s2"}, idsOf({5})},
        {"empty session is all",
         {.limit = 100, .sessionId = ""},
         idsOf({10, 8, 7, 6, 5, 4, 3, 2, 1})},
        {"directory and below", {.limit = 100, .pwd = "/Users/me/"}, idsOf({2, 1})},
        {"subfolder only", {.limit = 100, .pwd = "/Users/me/src"}, idsOf({2})},
        {"root is no filter", {.limit = 100, .pwd = "/"}, idsOf({10, 8, 7, 6, 5, 4, 3, 2, 1})},
        {"date range inclusive",
         {.limit = 100, .startDate = at(200.9), .endDate = at(500.5)},
         idsOf({5, 4, 3, 2})},
        {"start beyond 64 bits", {.limit = 100, .startDate = at(1e300)}, {}},
        {"end beyond 64 bits",
         {.limit = 100, .endDate = at(1e300)},
         idsOf({8, 7, 6, 5, 4, 3, 2, 1})},
        {"NaN date selects nothing", {.limit = 100, .startDate = at(std::nan(""))}, {}},
        {"hide failed", {.limit = 100, .hideFailedCommands = true}, idsOf({10, 8, 5, 4, 3, 2, 1})},
        {"session start",
         {.limit = 100, .includeSessionStart = true},
         idsOf({10, 9, 8, 7, 6, 5, 4, 3, 2, 1})},
        {"deleted without session start keeps tombstones out",
         {.limit = 100, .includeDeleted = true},
         idsOf({11, 10, 8, 7, 6, 5, 4, 3, 2, 1})},
        {"deleted with session start",
         {.limit = 100, .includeSessionStart = true, .includeDeleted = true},
         idsOf({12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1})},
        {"not uploaded", {.limit = 100, .notUploaded = true}, idsOf({8, 7, 6, 5, 4, 3, 2, 1})},
        {"limit", filters(2), idsOf({10, 8})},
        {"limit zero", filters(0), {}},
        {"negative limit is no limit", filters(-1), idsOf({10, 8, 7, 6, 5, 4, 3, 2, 1})},
    };
    // The case name is printed with any failing comparison.
    for (const auto& c : cases) {
        EXPECT_EQ(ids(service.searchHistory(std::nullopt, c.filters)), c.expected) << c.name;
    }

    // With both flags set and a limit of 1, the single result is the newest id, 12, which is the
    // tombstone. Its NULL columns come back as an empty command and as a missing timestamp and
    // exit code.
    const auto tombstone = service.searchHistory(
        std::nullopt, {.limit = 1, .includeSessionStart = true, .includeDeleted = true});
    ASSERT_EQ(tombstone.size(), 1u);
    EXPECT_TRUE(tombstone[0].deleted());
    EXPECT_EQ(tombstone[0].ckRecordId(), "rec");
    EXPECT_EQ(tombstone[0].histId(), 1);
    EXPECT_EQ(tombstone[0].cmd(), "");
    EXPECT_FALSE(tombstone[0].timestamp());
    EXPECT_FALSE(tombstone[0].exitCode());
}

// A query made only of white space gives the same rows as no query at all, and the stored command
// comes back without highlight markers.
TEST(HistorySearch, WhiteSpaceQueryIsNoQuery) {
    TemporaryContainer container;
    DataService service;
    insert(service, {.id = idFor(1), .cmd = "git status"});
    const auto items = service.searchHistory(" \t\n", filters());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].cmd(), "git status");
    EXPECT_EQ(ids(service.searchHistory(std::nullopt, filters())), idsOf({1}));
}

// All 23 rows share one timestamp, so paging only works if the cursor orders rows by id. Pages of
// 5 are taken until one is empty, and together they must contain every id exactly once, newest
// first.
TEST(HistorySearch, PagesWithoutGapsOrRepeatsAcrossIdenticalTimes) {
    TemporaryContainer container;
    DataService service;
    // Every row starts in the same second; only the ids order them.
    for (int n = 1; n <= 23; ++n) {
        // The n % 4 repeats commands, so the text is no tie-breaker either, and every row matches
        // the query "echo".
        insert(service, {.id = idFor(n), .cmd = "echo " + std::to_string(n % 4)});
    }
    // The same walk is run once without a query and once through the full-text path.
    for (const std::optional<std::string>& query :
         {std::optional<std::string>(), std::optional<std::string>("echo")}) {
        std::vector<std::string> seen;
        std::optional<std::string> cursor;
        while (true) {
            // afterId takes the rows older than the cursor, which is the id of the last row of the
            // previous page.
            const auto page = service.searchHistory(query, {.limit = 5, .afterId = cursor});
            // An empty page is the only way the walk ends. A page smaller than the limit is still
            // read, and the next request then returns nothing.
            if (page.empty()) {
                break;
            }
            for (const auto& item : page) {
                seen.push_back(item.id());
            }
            // Moves the cursor past the rows just read. If afterId did not exclude the cursor row,
            // that row would appear twice.
            cursor = page.back().id();
        }
        // All 23 ids, from 23 down to 1.
        std::vector<std::string> expected;
        for (int n = 23; n >= 1; --n) {
            expected.push_back(idFor(n));
        }
        EXPECT_EQ(seen, expected) << query.value_or("(no query)");
    }

    // beforeId gives the newest rows above the cursor, not the ones next to it.
    EXPECT_EQ(ids(service.searchHistory(std::nullopt, {.limit = 2, .beforeId = idFor(10)})),
              idsOf({23, 22}));
    // With both bounds, only the rows strictly between the two cursors remain: ids 9, 8 and 7 lie
    // between 10 and 6, and neither bound itself is included.
    EXPECT_EQ(ids(service.searchHistory(
                  std::nullopt, {.limit = 100, .afterId = idFor(10), .beforeId = idFor(6)})),
              idsOf({9, 8, 7}));
}

// Rows: 1 git pull (a), 2 git push (a), 3 git pull (b), 4 ls (a), 5 git push (a, failed), 6 ls
// (b). When grouped, each command shows its newest row that passes the filters. For "git" that is
// 5 and 3. With failed commands hidden, git push falls back to row 2, which gives 3 and 2.
TEST(HistorySearch, GroupingShowsNewestRunOfEachCommand) {
    TemporaryContainer container;
    DataService service;
    insert(service, {.id = idFor(1), .cmd = "git pull", .sessionId = "a"});
    insert(service, {.id = idFor(2), .cmd = "git push", .sessionId = "a"});
    insert(service, {.id = idFor(3), .cmd = "git pull", .sessionId = "b"});
    insert(service, {.id = idFor(4), .cmd = "ls", .sessionId = "a"});
    insert(service, {.id = idFor(5), .cmd = "git push", .sessionId = "a", .exitCode = 1});
    insert(service, {.id = idFor(6), .cmd = "ls", .sessionId = "b"});

    // The cases cover the query path, the path without a query and the single-session path. The
    // last case shows the limit counting commands: "git OR ls" with a limit of 2 gives the newest
    // ls (6) and the newest git push (5).
    const struct {
        const char* name;
        std::optional<std::string> query;
        HistorySearchFilters filters;
        std::vector<std::string> expected;
    } cases[] = {
        {"query", "git", {.limit = 100, .groupDuplicateCommands = true}, idsOf({5, 3})},
        {"query, newest matching run passes the filters",
         "git",
         {.limit = 100, .groupDuplicateCommands = true, .hideFailedCommands = true},
         idsOf({3, 2})},
        {"query, paged by shown run",
         "git",
         {.limit = 100, .afterId = idFor(5), .groupDuplicateCommands = true},
         idsOf({3})},
        {"query, paged newer",
         "git",
         {.limit = 1, .beforeId = idFor(3), .groupDuplicateCommands = true},
         idsOf({5})},
        {"no query, no session",
         std::nullopt,
         {.limit = 100, .groupDuplicateCommands = true},
         idsOf({6, 5, 3})},
        {"no query, no session, a newer run that fails the filters hides nothing",
         std::nullopt,
         {.limit = 100, .groupDuplicateCommands = true, .hideFailedCommands = true},
         idsOf({6, 3, 2})},
        {"no query, no session, paged",
         std::nullopt,
         {.limit = 2, .afterId = idFor(6), .groupDuplicateCommands = true},
         idsOf({5, 3})},
        {"no query, session",
         std::nullopt,
         {.limit = 100, .sessionId = "a", .groupDuplicateCommands = true},
         idsOf({5, 4, 1})},
        {"limit counts commands",
         "git OR ls",
         {.limit = 2, .groupDuplicateCommands = true},
         idsOf({6, 5})},
    };
    // The case name is printed with any failing comparison.
    for (const auto& c : cases) {
        EXPECT_EQ(ids(service.searchHistory(c.query, c.filters)), c.expected) << c.name;
    }
}

// "origin" occurs in cmd, pwd and user but not in host. The test checks the raw marked text, its
// split into parts and the cleaned text for each column.
TEST(HistorySearch, QueryHighlightsMatchesInEveryIndexedColumn) {
    TemporaryContainer container;
    DataService service;
    // Only row 1 contains "origin"; row 2 is there so the query has something to exclude.
    insert(service, {.id = idFor(1),
                     .cmd = "git push origin",
                     .pwd = "/src/origin",
                     .user = "origin",
                     .host = "other"});
    insert(service, {.id = idFor(2), .cmd = "ls"});

    const auto items = service.searchHistory("origin", filters());
    ASSERT_EQ(ids(items), idsOf({1}));
    const HistoryItem& item = items[0];
    // The raw cmd carries the markers around the matched word.
    EXPECT_EQ(item.cmd(), "git push " + start + "origin" + end);
    // Each part holds its index, whether it is highlighted, and its text. An unmatched tail would
    // form a third part, but none follows "origin" here.
    const std::vector<HighlightedStringPart> cmdParts = {{0, false, "git push "},
                                                         {1, true, "origin"}};
    EXPECT_EQ(item.cmdHighlighted(), cmdParts);
    // The cleaned text is the command with the markers removed.
    EXPECT_EQ(item.cmdCleaned(), "git push origin");
    const std::vector<HighlightedStringPart> pwdParts = {{0, false, "/src/"}, {1, true, "origin"}};
    EXPECT_EQ(item.pwdHighlighted(), pwdParts);
    // The whole user name is the match, so its single part is highlighted.
    EXPECT_EQ(item.lognameCleaned(), "origin");
    EXPECT_TRUE(item.lognameHighlighted().at(0).highlighted);
    EXPECT_EQ(item.hostnameHighlighted(),
              (std::vector<HighlightedStringPart>{{0, false, "other"}}));
    // These are fields Row does not set: sessionId comes from the Row default, toPwd from insert,
    // and shell and elapsed are filled by insertRow.
    EXPECT_EQ(item.sessionId(), "s1");
    EXPECT_EQ(item.toPwd(), "/src/origin");
    EXPECT_EQ(item.shell(), "zsh");
    EXPECT_EQ(item.elapsed(), 2);

    // FTS5 syntax is used as it stands: a prefix, a column filter, NOT.
    EXPECT_EQ(service.searchHistory("pu*", filters()).at(0).cmd(),
              "git " + start + "push" + end + " origin");
    // Column filters limit the match: "origin" is in cmd but not in host, so "host:origin" returns
    // no rows.
    EXPECT_EQ(ids(service.searchHistory("cmd:origin", filters())), idsOf({1}));
    EXPECT_EQ(ids(service.searchHistory("host:origin", filters())), idsOf({}));
    // NOT is applied as FTS5 syntax: row 1 contains "git", so only row 2 remains.
    EXPECT_EQ(ids(service.searchHistory("ls NOT git", filters())), idsOf({2}));
}

// The stored text contains words that look like marker names. They must come back unchanged, and
// must never be read as highlight boundaries, whether or not a query ran.
TEST(HistorySearch, StoredMarkerWordsStayAsTheyAre) {
    TemporaryContainer container;
    DataService service;
    // Plain text that is stored and searched like any other words.
    const std::string words = "KORVANE_HIGHLIGHT_START not a match KORVANE_HIGHLIGHT_END";
    insert(service, {.id = idFor(1),
                     .cmd = "echo " + words,
                     .pwd = "/tmp/" + words,
                     .user = "KORVANE_HIGHLIGHT_START",
                     .host = "KORVANE_HIGHLIGHT_END"});
    // The same checks are run without a query and with one that matches only "echo".
    for (const std::optional<std::string>& query :
         {std::optional<std::string>(), std::optional<std::string>("echo")}) {
        SCOPED_TRACE(query.value_or("no query"));
        const auto items = service.searchHistory(query, filters());
        ASSERT_EQ(items.size(), 1u);
        const HistoryItem& item = items[0];
        EXPECT_EQ(item.cmdCleaned(), "echo " + words);
        EXPECT_EQ(item.pwdCleaned(), "/tmp/" + words);
        EXPECT_EQ(item.lognameCleaned(), "KORVANE_HIGHLIGHT_START");
        EXPECT_EQ(item.hostnameCleaned(), "KORVANE_HIGHLIGHT_END");
        EXPECT_EQ(item.pwdHighlighted(),
                  (std::vector<HighlightedStringPart>{{0, false, "/tmp/" + words}}));
        EXPECT_EQ(item.lognameHighlighted(),
                  (std::vector<HighlightedStringPart>{{0, false, "KORVANE_HIGHLIGHT_START"}}));
    }
    // Without a query, the command is a single part that is not highlighted.
    EXPECT_EQ(service.searchHistory(std::nullopt, filters()).at(0).cmdHighlighted(),
              (std::vector<HighlightedStringPart>{{0, false, "echo " + words}}));
    // With "echo" only that word is highlighted, and the marker-like words stay inside the plain
    // tail.
    EXPECT_EQ(service.searchHistory("echo", filters()).at(0).cmdHighlighted(),
              (std::vector<HighlightedStringPart>{{0, true, "echo"}, {1, false, " " + words}}));
    // A match inside the words is a match like any other.
    EXPECT_EQ(service.searchHistory("match", filters()).at(0).cmdHighlighted(),
              (std::vector<HighlightedStringPart>{{0, false, "echo KORVANE_HIGHLIGHT_START not a "},
                                                  {1, true, "match"},
                                                  {2, false, " KORVANE_HIGHLIGHT_END"}}));
}

// Query text that FTS5 refuses is run again with each word quoted, as quotedFTSQuery does. For
// "\"git" the retry searches for git and finds row 1. "nosuch:git" becomes a search for a word
// that no command contains. Text made only of stars leaves nothing to search, which gives no rows
// rather than an error.
TEST(HistorySearch, RejectedQueryRunsOnceMoreQuoted) {
    TemporaryContainer container;
    DataService service;
    insert(service, {.id = idFor(1), .cmd = "git \"log\" --all"});
    insert(service, {.id = idFor(2), .cmd = "ls NEAR"});

    const struct {
        const char* query;
        std::vector<std::string> expected;
    } cases[] = {
        {"\"git", idsOf({1})},      // unbalanced quote
        {"log\"", idsOf({1})},      // quote without its opening one
        {"NEAR(", idsOf({2})},      // unfinished NEAR group
        {"nosuch:git", idsOf({})},  // unknown column: the quoted word is not in any command
        {"*", idsOf({})},           // nothing left to quote: no rows, not an error
        {"** *", idsOf({})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(service.searchHistory(c.query, filters())), c.expected) << c.query;
    }
    // The retried search still highlights the match: "git" is the first part, and it is
    // highlighted.
    const auto retried = service.searchHistory("\"git", filters());
    ASSERT_EQ(retried.size(), 1u);
    EXPECT_EQ(retried[0].cmdHighlighted().at(0), (HighlightedStringPart{0, true, "git"}));
}

// Only FTS5 refusing the text earns the quoted retry; any other failure is the search's own,
// reported as it came after one statement.
TEST(HistorySearch, OnlyARefusedQueryTextIsRetriedQuoted) {
    // Dropping an FTS5 table makes the failure come from SQLite itself. Because that failure is
    // not refused query text, it has to reach the caller unchanged rather than set off a quoted
    // retry.
    TemporaryContainer container;
    TracedService traced;
    DataService& service = *traced.service;
    insert(service, {.id = idFor(1), .cmd = "git"});
    // A broken index fails the search while it runs, with SQLite's code 1 as a refused query
    // text does.
    service.execute("DROP TABLE history_fts_idx");
    // Created after the drop, so only the failed search's statements are recorded.
    StatementRecorder recorder(traced.handle());
    try {
        service.searchHistory("git", filters());
        FAIL() << "search did not fail";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.errorCase(), DatabaseError::Case::sqliteError);
        EXPECT_EQ(error.code(), SQLITE_ERROR);
        EXPECT_FALSE(HistorySearch::isFullTextQueryError(error)) << error.what();
    }
    // Exactly one statement ran. The search stopped at its first statement and made no quoted
    // retry.
    EXPECT_EQ(recorder.take().size(), 1u);

    // Now the FTS table is missing too. Even query text that would normally be retried reports the
    // missing table, with SQLite's message as it stands.
    service.execute("DROP TABLE history_fts");
    try {
        service.searchHistory("\"git", filters());
        FAIL() << "search did not fail";
    } catch (const DatabaseError& error) {
        // The message is compared whole, so any wrapping of the SQLite message would fail this
        // check.
        EXPECT_EQ(std::string(error.what()), "no such table: history_fts");
    }
    // Without a query the index is not needed.
    EXPECT_EQ(ids(service.searchHistory("", filters())), idsOf({1}));
}

// The messages FTS5 gives for query text it cannot parse, against other failures of SQLite.
TEST(HistorySearch, FullTextQueryErrorsAreToldFromOtherFailures) {
    // Each FTS5 parse failure must be told apart from failures in ordinary SQL, from a different
    // SQLite code and from an error of a different case.
    TemporaryContainer container;
    DataService service;
    // Runs sql with the query bound as the one parameter and returns the DatabaseError it throws.
    // If nothing is thrown, the runtime_error fails the test.
    const auto errorOf = [&](const std::string& sql, const std::string& query) {
        try {
            service.execute(sql, {DatabaseValue::fromString(query)});
        } catch (const DatabaseError& error) {
            return error;
        }
        throw std::runtime_error("no error from " + sql + " with " + query);
    };
    const std::string match = "SELECT count(*) FROM history_fts WHERE history_fts MATCH ?";
    // Unbalanced quotes, a bare operator, an unknown column, an open group, a malformed NEAR, a
    // bare star and punctuation are all refused by FTS5 when parsing the query.
    for (const char* query : {"a\"", "AND", "foo:bar", "(a", "NEAR(a b, x)", "*", "a.b", "x-y"}) {
        EXPECT_TRUE(HistorySearch::isFullTextQueryError(errorOf(match, query))) << query;
    }
    // A missing table, a missing column, an unknown table function and a syntax error each fail
    // before or outside FTS5.
    const std::pair<std::string, std::string> others[] = {
        {"SELECT count(*) FROM nosuch WHERE x = ?", "a"},
        {"SELECT history.nosuch FROM history WHERE id = ?", "a"},
        {"SELECT abs(?) FROM nosuchfunction(1)", "a"},
        {"SELEC ?", "a"},
    };
    for (const auto& [sql, value] : others) {
        EXPECT_FALSE(HistorySearch::isFullTextQueryError(errorOf(sql, value))) << sql;
    }
    // A code other than SQLITE_ERROR is never a query error, even with an empty message.
    EXPECT_FALSE(HistorySearch::isFullTextQueryError(DatabaseError::sqliteError(SQLITE_BUSY, "")));
    // The message text alone is not enough: an error of the unexpected case is not counted, even
    // though its text begins with "fts5:".
    EXPECT_FALSE(HistorySearch::isFullTextQueryError(DatabaseError::unexpected("fts5: x")));
}

// However hostile the query text, the search must not fail. Every statement it runs must have a
// prepared text that the plain query "ls" also produces, which shows that the query only ever
// reaches SQL as a bound value.
TEST(HistorySearch, HostileQueriesStayBoundParameters) {
    TemporaryContainer container;
    TracedService traced;
    DataService& service = *traced.service;
    insert(service, {.id = idFor(1), .cmd = "echo 'x'; rm -rf -- /tmp/y"});
    insert(service, {.id = idFor(2), .cmd = "ls"});

    StatementRecorder recorder(traced.handle());
    // The reference run on an ordinary query.
    service.searchHistory("ls", filters());
    // The two counts that choose the plan, then the page.
    const std::vector<std::string> reference = recorder.take();
    // Three statements: two counts and then the page.
    ASSERT_EQ(reference.size(), 3u);

    // Ten thousand terms, every third one a prefix term, for a very large query.
    std::string manyTerms;
    for (int i = 0; i < 10000; ++i) {
        manyTerms += "w" + std::to_string(i) + (i % 3 == 0 ? "* " : " ");
    }
    // Ten thousand levels of parentheses around one word.
    const std::string deeplyNested = std::string(10000, '(') + "ls" + std::string(10000, ')');
    const std::string hostile[] = {
        "'",
        "\"",
        "'; DROP TABLE history; --",
        "\"; DELETE FROM history; --",
        "ls; SELECT 1",
        "-- ls",
        "/* ls",
        "NEAR(",
        "NEAR(ls echo, 2)",
        "cmd:ls",
        "{cmd pwd}:ls",
        "- ls",
        "ls) OR (1=1",
        "?",
        "?1 :name @x $y",
        "\\' OR '1'='1",
        manyTerms,
        deeplyNested,
    };
    // Any DatabaseError counts as a failure here, so refused text has to be handled by the quoted
    // retry.
    for (const auto& query : hostile) {
        try {
            service.searchHistory(query, filters());
        } catch (const DatabaseError& error) {
            ADD_FAILURE() << query.substr(0, 40) << ": " << error.what();
        }
        const auto texts = recorder.take();
        // At least one statement ran, so the search was not skipped outright.
        EXPECT_FALSE(texts.empty()) << query.substr(0, 40);
        for (const auto& text : texts) {
            // Every recorded text must be one of the reference texts. A text the reference lacks
            // would mean the query had changed the SQL itself.
            EXPECT_NE(std::find(reference.begin(), reference.end(), text), reference.end())
                << query.substr(0, 40) << ": " << text;
        }
    }
    // Both rows are still present after the queries that name DROP and DELETE.
    EXPECT_EQ(service.getTotalHistoryCount(), 2);
    // Quote and semicolon characters are searched as text and find row 1.
    EXPECT_EQ(ids(service.searchHistory("'x';", filters())), idsOf({1}));
}

// historyRuns lists the rows of one exact command, newest first. Row 2 differs only in case and is
// not included, and neither "make", a prefix of the command, nor the tombstone matches.
TEST(HistorySearch, HistoryRunsAndCounts) {
    TemporaryContainer container;
    DataService service;
    EXPECT_EQ(service.getTotalHistoryCount(), 0);
    EXPECT_EQ(service.getTotalNotUploadedHistoryCount(false), 0);
    insert(service, {.id = idFor(1), .cmd = "make test"});
    insert(service, {.id = idFor(2), .cmd = "Make test"});
    insert(service, {.id = idFor(3), .cmd = "make test", .uploadedTimestamp = 9});
    insert(service, {.id = idFor(4), .cmd = "make test"});
    insertTombstone(service, idFor(5));

    // Row 3 is included even though it was uploaded, so the runs ignore upload state.
    EXPECT_EQ(ids(service.historyRuns("make test", 10)), idsOf({4, 3, 1}));
    // The second argument caps the count and keeps the newest runs.
    EXPECT_EQ(ids(service.historyRuns("make test", 2)), idsOf({4, 3}));
    EXPECT_TRUE(service.historyRuns("make", 10).empty());
    EXPECT_EQ(service.getTotalHistoryCount(), 4) << "the tombstone is no command";
    // The tombstone is also left out of the not-uploaded count. With the flag set to true, the
    // count is 1 here.
    EXPECT_EQ(service.getTotalNotUploadedHistoryCount(false), 4);
    EXPECT_EQ(service.getTotalNotUploadedHistoryCount(true), 1);
}

namespace {

// A history whose rowids do not follow its ids (rows imported older than existing ones), with
// empty commands, deleted rows, tombstones and rows removed again after indexing.
void fillVariedHistory(DataService& service) {
    // "annotate", "anna" and "annex" share their first letters, so prefix queries like "an*" match
    // several different words.
    const std::vector<std::string> words = {
        "git",   "push",     "pull", "origin", "main", "ls", "-la",    "make", "test", "cargo",
        "build", "annotate", "anna", "annex",  "brew", "cd", "docker", "run",  "echo", "kube"};
    const std::vector<std::string> directories = {"/home/me", "/home/me/src", "/home/meow",
                                                  "/srv/git", "/tmp"};
    // A fixed seed makes the history the same on every run.
    std::mt19937 random(42);
    auto pick = [&](const auto& list) { return list[random() % list.size()]; };
    std::vector<Row> rows;
    // 400 rows of one to five random words. Every 37th command is empty, i.e. a session start, and
    // every 41st row is marked deleted.
    for (int n = 1; n <= 400; ++n) {
        std::string cmd;
        const int length = 1 + static_cast<int>(random() % 5);
        for (int w = 0; w < length; ++w) {
            cmd += (w > 0 ? " " : "") + pick(words);
        }
        if (n % 37 == 0) {
            cmd = "";
        }
        rows.push_back(
            {.id = idFor(n),
             .cmd = cmd,
             .timestamp = 1'000 + n / 3,
             .pwd = pick(directories),
             .sessionId = "s" + std::to_string(random() % 4),
             .user = random() % 5 == 0 ? "anna" : "me",
             .host = random() % 7 == 0 ? "git-server" : "box",
             .exitCode = static_cast<int64_t>(random() % 3 == 0 ? 1 : 0),
             .uploadedTimestamp = random() % 2 == 0 ? std::optional<int64_t>(5) : std::nullopt,
             .deleted = n % 41 == 0 ? std::optional<int64_t>(1) : std::nullopt});
    }
    // Insertion order, and so rowid order, unlike id order.
    std::shuffle(rows.begin(), rows.end(), random);
    for (const auto& row : rows) {
        insert(service, row);
    }

    // Inserted last, so the ten tombstones hold the highest rowids.
    for (int n = 401; n <= 410; ++n) {
        insertTombstone(service, idFor(n));
    }
    // Removes three rows after they were indexed, so the full-text index must no longer return
    // them.
    service.execute("DELETE FROM history WHERE id IN (?, ?, ?)",
                    {DatabaseValue::fromString(idFor(399)), DatabaseValue::fromString(idFor(250)),
                     DatabaseValue::fromString(idFor(7))});
}

// Plain words, prefixes, phrases, OR, NOT, NEAR, column filters, a caret at the start of the
// column, grouping with parentheses, a word found in user and pwd, and a word that matches
// nothing.
const std::vector<std::string> variedQueries = {
    "git",
    "git*",
    "an*",
    "a* OR b* OR c*",
    "push origin",
    "\"push origin\"",
    "git OR ls",
    "git NOT push",
    "NEAR(git origin, 2)",
    "cmd:git",
    "pwd:src",
    "user:anna",
    "{cmd host}:git*",
    "^git",
    "git AND (push OR pull)",
    "me",
    "nomatch",
};
// Filter shapes that combine the limit, grouping, session, directory, paging in both directions,
// the include flags, failed commands, dates and upload state.
std::vector<HistorySearchFilters> variedShapes() {
    const auto at = [](double seconds) { return korvane::dateFromSecondsSince1970(seconds); };
    return {
        filters(),
        filters(5),
        {.limit = 100, .groupDuplicateCommands = true},
        {.limit = 7, .sessionId = "s1", .groupDuplicateCommands = true},
        {.limit = 100, .pwd = "/home/me"},
        {.limit = 10, .afterId = idFor(200)},
        {.limit = 10, .beforeId = idFor(300)},
        {.limit = 10, .afterId = idFor(350), .groupDuplicateCommands = true},
        {.limit = 100,
         .includeSessionStart = true,
         .includeDeleted = true,
         .hideFailedCommands = true},
        {.limit = 50, .startDate = at(1050), .endDate = at(1100), .notUploaded = true},
    };
}

}  // namespace

// The page's highlights come from one full-text evaluation over the page's rows; the plain
// per-row join is the reference. Both must give the same rows, in the same order, with the
// same highlighted text, over many query shapes and filters on a varied history.
TEST(HistorySearch, PageHighlightsAgreeWithPerRowEvaluation) {
    // For every query and shape, the page computed once must equal the per-row reference row for
    // row. searchHistory must then return the same ids and texts, markers included.
    TemporaryContainer container;
    DataService service;
    fillVariedHistory(service);
    const auto& queries = variedQueries;
    const auto shapes = variedShapes();
    int nonEmpty = 0;
    for (const auto& query : queries) {
        for (size_t s = 0; s < std::size(shapes); ++s) {
            // The same query and filters built both ways, so the two SQL forms differ only in how
            // highlights are evaluated.
            const auto once = korvane::historySearchStatement(
                query, shapes[s], korvane::HighlightEvaluation::onceForPage);
            const auto perRow = korvane::historySearchStatement(
                query, shapes[s], korvane::HighlightEvaluation::perRow);
            // execute binds the statement's params, and the rows come back as column values.
            const auto expected = service.execute(perRow.sql, perRow.params).rows;
            EXPECT_EQ(service.execute(once.sql, once.params).rows, expected)
                << query << ", shape " << s;

            const auto items = service.searchHistory(query, shapes[s]);
            ASSERT_EQ(items.size(), expected.size()) << query << ", shape " << s;
            for (size_t i = 0; i < items.size(); ++i) {
                // Columns 0, 2, 4, 6 and 7 are read as id, cmd, pwd, user and host; a NULL text is
                // compared as an empty string.
                EXPECT_EQ(items[i].id(), expected[i][0].text());
                EXPECT_EQ(items[i].cmd(), expected[i][2].text().value_or(""));
                EXPECT_EQ(items[i].pwd(), expected[i][4].text().value_or(""));
                EXPECT_EQ(items[i].user(), expected[i][6].text().value_or(""));
                EXPECT_EQ(items[i].host(), expected[i][7].text().value_or(""));
            }
            // Counts the combinations that returned rows, so the test cannot pass on empty results
            // alone.
            nonEmpty += expected.empty() ? 0 : 1;
        }
    }
    // The fixture really exercises the comparison.
    EXPECT_GT(nonEmpty, 100);
}

// Walking the history newest first and testing each row against the set of matches selects
// the same page as sorting every match, which is the plain form: same rows, order and
// highlighted text for every query, filter, grouping and page in either direction. The capped
// count that chooses between them counts the rows that pass.
TEST(HistorySearch, NewestFirstPlanAgreesWithMatchesFirst) {
    // Each match plan is compared with the per-row reference over the varied shapes plus six more,
    // adding grouped paging in the newer direction and a limit above the row count.
    TemporaryContainer container;
    DataService service;
    fillVariedHistory(service);
    // The added shapes mix grouping with newer-direction paging, both include flags and date
    // bounds, and set a limit above the 400 rows.
    auto shapes = variedShapes();
    shapes.push_back({.limit = 10, .beforeId = idFor(300), .groupDuplicateCommands = true});
    shapes.push_back({.limit = 3,
                      .includeSessionStart = true,
                      .includeDeleted = true,
                      .groupDuplicateCommands = true});
    shapes.push_back({.limit = 1000, .includeSessionStart = true, .includeDeleted = true});
    const auto at = [](double seconds) { return korvane::dateFromSecondsSince1970(seconds); };
    shapes.push_back({.limit = 5, .startDate = at(1050), .groupDuplicateCommands = true});
    shapes.push_back({.limit = 20,
                      .endDate = at(1200),
                      .beforeId = idFor(100),
                      .includeSessionStart = true,
                      .includeDeleted = true,
                      .groupDuplicateCommands = true});
    shapes.push_back({.limit = 10, .sessionId = "s1", .endDate = at(1300), .afterId = idFor(380)});
    int nonEmpty = 0;
    for (const auto& query : variedQueries) {
        for (size_t s = 0; s < shapes.size(); ++s) {
            const auto reference = korvane::historySearchStatement(
                query, shapes[s], korvane::HighlightEvaluation::perRow);
            const auto expected = service.execute(reference.sql, reference.params).rows;
            // All three plans must return the reference rows exactly, in the same order and with
            // the same text.
            for (const auto plan :
                 {korvane::MatchPlan::newestFirst, korvane::MatchPlan::newestFirstEachRowTested,
                  korvane::MatchPlan::timeRangeFirst}) {
                const auto newest = korvane::historySearchStatement(
                    query, shapes[s], korvane::HighlightEvaluation::onceForPage, plan);
                EXPECT_EQ(service.execute(newest.sql, newest.params).rows, expected)
                    << query << ", shape " << s << ", plan " << static_cast<int>(plan);
            }
            // A grouped page taken from a short walk is the start of the full page; from a
            // walk long enough, all of it.
            if (shapes[s].groupDuplicateCommands && !shapes[s].afterId && shapes[s].limit > 0) {
                for (const int64_t walkRows : {int64_t{1}, int64_t{7}, int64_t{100000}}) {
                    const auto walked = korvane::walkedGroupedStatement(query, shapes[s], walkRows);
                    const auto rows = service.execute(walked.sql, walked.params).rows;
                    ASSERT_LE(rows.size(), expected.size()) << query << ", shape " << s;
                    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), expected.begin()))
                        << query << ", shape " << s << ", walk " << walkRows;
                    if (walkRows == 100000) {
                        EXPECT_EQ(rows, expected) << query << ", shape " << s;
                    }
                }
            }
            nonEmpty += expected.empty() ? 0 : 1;

            // The same filters with no grouping and a limit above the row count give the number of
            // rows that pass.
            auto all = shapes[s];
            all.limit = 100000;
            all.groupDuplicateCommands = false;
            const auto every =
                korvane::historySearchStatement(query, all, korvane::HighlightEvaluation::perRow);
            const auto matching =
                static_cast<int64_t>(service.execute(every.sql, every.params).rows.size());
            // The capped count must equal the smaller of the cap and that number. For example,
            // with 37 rows passing, a cap of 20 gives 20 and a cap of 100000 gives 37.
            for (const int64_t cap : {int64_t{1}, int64_t{20}, int64_t{100000}}) {
                const auto count = korvane::cappedMatchCountStatement(query, shapes[s], cap);
                EXPECT_EQ(service.execute(count.sql, count.params).rows.at(0).at(0).number(),
                          std::min(cap, matching))
                    << query << ", shape " << s << ", cap " << cap;
            }
        }
    }
    EXPECT_GT(nonEmpty, 100);

    // Without a query, the rows of the date range read first give the plain page too; the
    // capped count of the range counts its rows whatever the other filters.
    for (size_t s = 0; s < shapes.size(); ++s) {
        // Without a query, the time-range-first plan must equal the reference for every shape.
        const auto reference = korvane::historySearchStatement(
            std::nullopt, shapes[s], korvane::HighlightEvaluation::perRow);
        const auto ranged = korvane::historySearchStatement(
            std::nullopt, shapes[s], korvane::HighlightEvaluation::onceForPage,
            korvane::MatchPlan::timeRangeFirst);
        EXPECT_EQ(service.execute(ranged.sql, ranged.params).rows,
                  service.execute(reference.sql, reference.params).rows)
            << "shape " << s;
    }
    // Runs the capped count of the date range alone.
    const auto rangeCount = [&](const HistorySearchFilters& shape, int64_t cap) {
        const auto statement = korvane::cappedDateRangeCountStatement(shape, cap);
        return service.execute(statement.sql, statement.params).rows.at(0).at(0).number();
    };
    // A raw count over the table with no filters but the given condition.
    const auto inRange = [&](const std::string& where) {
        return service.execute("SELECT count(*) FROM history WHERE " + where)
            .rows.at(0)
            .at(0)
            .number();
    };
    // The range count includes deleted rows, empty commands and tombstones alike, since the raw
    // count has no such filters.
    EXPECT_EQ(rangeCount({.limit = 1, .startDate = at(1050), .endDate = at(1100)}, 100000),
              inRange("timestamp BETWEEN 1050 AND 1100"));
    // The session filter does not change the range count: only timestamp <= 1200 limits it.
    EXPECT_EQ(rangeCount({.limit = 1, .sessionId = "s1", .endDate = at(1200)}, 100000),
              inRange("timestamp <= 1200"));
    // The cap limits the count: more than 3 rows are stored at or after 1050.
    EXPECT_EQ(rangeCount({.limit = 1, .startDate = at(1050)}, 3), 3);

    // Tombstones and deleted rows are the newest rowids.
    const auto recent = [&](const std::string& query, const HistorySearchFilters& shape,
                            int64_t rows) {
        // Counts the matches among the newest rowids; the third argument is how many rowids are
        // examined.
        const auto statement = korvane::recentMatchCountStatement(query, shape, rows);
        return service.execute(statement.sql, statement.params).rows.at(0).at(0).number();
    };
    // A limit of 1 with both include flags, so only the query and the rowid window limit the
    // count.
    const HistorySearchFilters everything{
        .limit = 1, .includeSessionStart = true, .includeDeleted = true};
    // The five newest rowids are tombstones, which have no text, so nothing matches "me" there.
    EXPECT_EQ(recent("me", everything, 5), 0);
    EXPECT_EQ(recent("nomatch", everything, 1000), 0);
    // 400 rows were inserted and 3 removed, leaving 397. Every user is "me" or "anna", so with
    // both include flags every remaining row matches. The tombstones do not match.
    EXPECT_EQ(recent("me OR anna", everything, 1000), 397);
    // The filters count too, the page's bounds do not.
    for (size_t s = 0; s < shapes.size(); ++s) {
        // Removes the paging bounds, grouping and limit, keeping only the filters the recent count
        // should honour.
        auto unbounded = shapes[s];
        unbounded.afterId.reset();
        unbounded.beforeId.reset();
        unbounded.groupDuplicateCommands = false;
        unbounded.limit = 100000;
        const auto every = korvane::historySearchStatement("me OR anna", unbounded,
                                                           korvane::HighlightEvaluation::perRow);
        EXPECT_EQ(recent("me OR anna", shapes[s], 1000),
                  static_cast<int64_t>(service.execute(every.sql, every.params).rows.size()))
            << "shape " << s;
    }
}

// A stop request ends the search at whichever of its statements is running (the two counts
// that choose the plan, then the page); the service then searches on as before.
TEST(HistorySearch, StoppedSearchEndsAsCancelledAtAnyOfItsStatements) {
    // The stop is requested from inside the trace callback just as the first, second or third
    // statement starts. That statement must end the search with CancellationError and no later one
    // may run.
    TemporaryContainer container;
    TracedService traced;
    DataService& service = *traced.service;
    insert(service, {.id = idFor(1), .cmd = "ls -la"});

    // statement is the number of the statement to stop at, seen counts the statements that have
    // started, and source issues the token passed to the search.
    struct StopAt {
        int statement;
        int seen = 0;
        std::stop_source source;
    };
    // Applies the same 'main'. exclusion as StatementRecorder, so FTS5's own statements do not
    // count.
    const auto onStatement = [](unsigned, void* context, void* statement, void*) {
        const char* text = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (text != nullptr && std::string(text).find("'main'.") == std::string::npos) {
            auto* stop = static_cast<StopAt*>(context);
            // Requests the stop at the moment the chosen statement starts.
            if (++stop->seen == stop->statement) {
                stop->source.request_stop();
            }
        }
        return 0;
    };
    for (int statement : {1, 2, 3}) {
        SCOPED_TRACE(statement);
        StopAt stop{statement};
        // Installing this callback replaces any earlier tracer, and no recorder is active in this
        // test.
        sqlite3_trace_v2(traced.handle(), SQLITE_TRACE_STMT, onStatement, &stop);
        EXPECT_THROW(service.searchHistory("ls", filters(), stop.source.get_token()),
                     korvane::CancellationError);
        // Removed before the follow-up search, so the stop source is not triggered again.
        sqlite3_trace_v2(traced.handle(), 0, nullptr, nullptr);
        // Equal to the chosen number: the cancelled search started no statement after the one it
        // stopped at.
        EXPECT_EQ(stop.seen, statement);
        // A fresh token that is never stopped: the same service finds row 1 again.
        EXPECT_EQ(ids(service.searchHistory("ls", filters(), std::stop_token())), idsOf({1}));
    }

    // A stop requested before the search begins also ends it with CancellationError.
    std::stop_source before;
    before.request_stop();
    EXPECT_THROW(service.searchHistory("ls", filters(), before.get_token()),
                 korvane::CancellationError);
}
