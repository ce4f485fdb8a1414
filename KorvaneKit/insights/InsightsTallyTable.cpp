/*
 * Serves the korvane_insights table-valued function as an eponymous SQLite virtual table.
 * tallyBestIndex accepts a plan only when the card and both bounds are pinned by equality, plus an
 * optional equality on c0 naming one program. tallyFilter turns the card name into a Part and has
 * partRows fill the cursor. partRows answers from the per-connection ConnectionTally while its key
 * still matches, scans the history again when it does not, and falls back to the card's plain
 * statement when the scan found odd values or nothing was kept. statement() builds the SQL that
 * callers run against the function.
 */
#include "KorvaneKit/insights/InsightsTallyTable.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "KorvaneKit/insights/InsightsQueries.h"
#include "KorvaneKit/insights/InsightsTally.h"
#include "KorvaneKit/insights/InsightsTallyScan.h"
#include "KorvaneKit/insights/QuarterHours.h"
#include "KorvaneKit/insights/TallyStatement.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/storage/Connection.h"
#include "KorvaneKit/storage/DatabaseValue.h"

namespace korvane {
namespace {

constexpr int resultColumns = 8;
// The hidden columns follow c0 to c7: card is column 8, periodStart 9 and periodEnd 10, which
// tallyBestIndex maps to filter arguments 1, 2 and 3.
constexpr int cardColumn = resultColumns;

// What the function hands out: the groups of a card, or the dated runs of every program
// (none: programRuns) from which programDays picks its most used.
using Part = std::optional<InsightsCard>;
// partNamed maps this name to the empty Part, and statement() reads it as the programDays
// subquery.
constexpr std::string_view programRunsName = "programRuns";

// The columns of each part, named as the plain statements name them, so that the tallied
// statement can keep the plain one's ORDER BY.
std::string columnsOf(InsightsCard card) {
    // An empty list marks a card the function does not serve, so partNamed rejects its name.
    switch (card) {
        case InsightsCard::summary:
            return "c0, c1, c2, c3, c4, c5, c6, c7";
        case InsightsCard::exitCodes:
            return "c0 AS exitCode, c1 AS n";
        case InsightsCard::mostFailed:
            return "c0 AS command, c1 AS fails, c2 AS runs";
        case InsightsCard::slowest:
            return "c0 AS command, c1 AS average, c2, c3 AS runs";
        case InsightsCard::programDays:
            return "c0, c1, c2";
        case InsightsCard::timeByProgram:
            return "c0 AS program, c1 AS total, c2";
        case InsightsCard::topDirectories:
            return "c0 AS pwd, c1 AS runs";
        case InsightsCard::hosts:
            return "c0 AS host, c1 AS n";
        case InsightsCard::shells:
            return "c0 AS shell, c1 AS n";
        case InsightsCard::newTools:
            return "c0 AS program, c1 AS firstUsed, c2 AS runs";
        case InsightsCard::hourSlots:
            return "c0 AS slot, c1, c2, c3, c4";
        case InsightsCard::corrections:
            return "";
    }
    return "";
}

// The outer optional says whether the name is known; for programRuns it holds an empty Part,
// otherwise the card.
std::optional<Part> partNamed(std::string_view name) {
    if (name == programRunsName) {
        // Made in place: g++'s optimiser takes a copy of an empty inner optional for one that
        // may be read uninitialised.
        return std::optional<Part>(std::in_place);
    }
    for (const InsightsCard card : allInsightsCards) {
        if (insightsCardName(card) == name && !columnsOf(card).empty()) {
            return Part(card);
        }
    }
    return std::nullopt;
}

// What a connection keeps of its last tally: the rows each part hands out, a small part of the
// tally itself.
struct KeptCounts {
    // Rows of every covered card except programDays, which is kept per program below.
    std::map<InsightsCard, TallyRows> cards;
    TallyRows programRuns;
    // The days of the programs in programRuns, by program.
    std::map<std::string, TallyRows, std::less<>> programDays;
    std::optional<std::vector<InsightsTally::ProgramUse>> newToolCandidates;

    // Copies the tally's outputs so the tally itself can be dropped; programDays is asked only for
    // the programs in programRuns, one row list each.
    explicit KeptCounts(const InsightsTally& tally)
        : programRuns(tally.programRuns()), newToolCandidates(tally.newToolCandidates()) {
        for (const InsightsCard card : allInsightsCards) {
            if (InsightsTally::covers(card) && card != InsightsCard::programDays) {
                cards.emplace(card, tally.rows(card));
            }
        }
        std::vector<std::string> programs;
        for (const auto& row : programRuns) {
            programs.push_back(std::get<std::string>(row.front()));
        }
        programDays = tally.programDays(programs);
    }
};

// What one connection keeps of its last read, and for what: none where the history held
// values only the statements weigh right.
struct ConnectionTally {
    // The cacheKey of the last read; empty while a read is under way or after one threw.
    std::string key;
    // Empty where the scan met values the tally does not weigh as SQL does.
    std::optional<KeptCounts> counts;
    // Kept across reads so the scan can reuse its second connection.
    InsightsTallyScan scan;
};

// The programs first used in the period, from the tally's candidates: those never run before
// the period's start, in a history that holds something before it.
TallyRows newToolRows(sqlite3* db, const std::vector<InsightsTally::ProgramUse>& candidates,
                      const InsightsQueries& period) {
    // Without a start, no program counts as first used in the period.
    if (!period.start()) {
        return {};
    }
    const DatabaseValue start = DatabaseValue::fromDateAsUnixTime(*period.start());
    TallyStatement earlier(db, "SELECT 1 FROM history WHERE timestamp < ? LIMIT 1");
    earlier.bind(1, start);
    // With no run before the start, every program would look new, so none is listed.
    if (!earlier.step()) {
        return {};
    }
    // A program never run before: no run of exactly it, or of it followed by arguments.
    TallyStatement usedBefore(db,
                              "SELECT 1 FROM history AS h\n"
                              "WHERE (h.cmd = ?1 OR (h.cmd >= ?1 || ' ' AND h.cmd < ?1 || '!'))\n"
                              "  AND h.timestamp < ?2\nLIMIT 1");
    // Most runs first; the probes stop once twelve were new and the rest has fewer runs.
    std::vector<const InsightsTally::ProgramUse*> byRuns;
    for (const auto& candidate : candidates) {
        byRuns.push_back(&candidate);
    }
    // Most runs first; std::ranges::sort is not stable, so candidates with equal runs come in no
    // set order.
    std::ranges::sort(byRuns, std::greater<>(), &InsightsTally::ProgramUse::runs);
    TallyRows rows;
    for (const auto* candidate : byRuns) {
        // rows[11][2] is the run count of the twelfth new program found. Every later candidate has
        // at most that many runs, so once one has fewer, none after it can enter; candidates tied
        // with the twelfth are still probed and kept.
        if (rows.size() >= 12 && candidate->runs < std::get<int64_t>(rows[11][2])) {
            break;
        }
        usedBefore.reset();
        // For "git" the range is "git " <= cmd < "git!", which holds exactly the commands starting
        // with "git " (such as "git status"), since '!' follows ' '.
        usedBefore.bind(1, DatabaseValue::fromString(candidate->program));
        usedBefore.bind(2, start);
        // No earlier row: the program is new, listed as program, first use, runs.
        if (!usedBefore.step()) {
            rows.push_back({candidate->program, candidate->firstUsed, candidate->runs});
        }
    }
    return rows;
}

std::string cacheKey(sqlite3* db, const std::optional<int64_t>& start,
                     const std::optional<int64_t>& end) {
    TallyStatement version(db, "PRAGMA data_version");
    const int64_t dataVersion = version.step() ? version.integer(0) : -1;
    const char* zone = std::getenv("TZ");
    const auto bound = [](const std::optional<int64_t>& value) {
        return value ? std::to_string(*value) : std::string("-");
    };
    return bound(start) + " " + bound(end) + " " + std::to_string(dataVersion) + " " +
           std::to_string(sqlite3_total_changes64(db)) + " " + (zone ? zone : "");
}

// Derives from sqlite3_vtab so SQLite's pointer can be cast back. Every table on the connection
// shares the one ConnectionTally registered with the module.
struct TallyTable : sqlite3_vtab {
    sqlite3* db = nullptr;
    ConnectionTally* kept = nullptr;
};

// Holds its own copy of the rows from the last filter; row is the position within them.
struct TallyCursor : sqlite3_vtab_cursor {
    TallyRows rows;
    size_t row = 0;
};

// The groups of `part`; with `program`, only those whose first column is that program.
TallyRows partRows(TallyTable& table, const Part& part, const std::optional<int64_t>& start,
                   const std::optional<int64_t>& end, const std::optional<std::string>& program) {
    const auto date = [](const std::optional<int64_t>& seconds) {
        return seconds
                   ? std::optional<Date>(dateFromSecondsSince1970(static_cast<double>(*seconds)))
                   : std::nullopt;
    };
    // The hours are counted from the quarter-hour counts, not from the tally.
    if (part == InsightsCard::hourSlots) {
        // Hour slots come from quarterHourRows on every call and never touch the kept counts.
        return quarterHourRows(table.db, start, end);
    }
    const InsightsQueries period(date(start), date(end), InsightsQueries::Form::plain);
    ConnectionTally& kept = *table.kept;
    const std::string key = cacheKey(table.db, start, end);
    if (kept.key != key) {
        // Cleared first, so that if the read throws, the next call reads again rather than
        // trusting half-set counts.
        kept.key.clear();
        kept.counts.reset();
        // A read that returns none leaves counts empty, and each part then runs its plain
        // statement.
        if (auto tally = kept.scan.read(table.db, period)) {
            kept.counts.emplace(*tally);
        }
        // Set even without counts, so a history with odd values is not scanned again for each
        // card.
        kept.key = key;
    }
    if (kept.counts) {
        const KeptCounts& counts = *kept.counts;
        // No part means programRuns.
        if (!part && !program) {
            return counts.programRuns;
        }
        // A program missing from the kept days falls through to the plain statement, filtered
        // below.
        if (part == InsightsCard::programDays && program) {
            if (const auto days = counts.programDays.find(*program);
                days != counts.programDays.end()) {
                return days->second;
            }
        }
        // The new-tool probes run on each call; only the candidates are kept.
        if (part == InsightsCard::newTools && !program && counts.newToolCandidates) {
            return newToolRows(table.db, *counts.newToolCandidates, period);
        }
        // Kept card rows cover whole cards, so a program constraint on any other card goes to the
        // plain statement.
        if (const auto rows = part ? counts.cards.find(*part) : counts.cards.end();
            rows != counts.cards.end() && !program) {
            return rows->second;
        }
    }
    const auto statement = part ? period.plainGroups(*part) : period.plainProgramRuns();
    // A card without a plain statement gives no rows.
    if (!statement) {
        return {};
    }
    TallyStatement plain(table.db, statement->sql);
    plain.bindAll(statement->arguments);
    TallyRows rows = plain.rows();
    if (program) {
        // Drops rows whose first cell is not text or not that program.
        std::erase_if(rows, [&](const std::vector<TallyCell>& row) {
            const auto* first = std::get_if<std::string>(&row.front());
            return first == nullptr || *first != *program;
        });
    }
    return rows;
}

// NULL gives no bound. Any other non-integer throws, and tallyFilter turns that into the query's
// error.
std::optional<int64_t> boundArgument(sqlite3_value* value) {
    if (sqlite3_value_type(value) == SQLITE_NULL) {
        return std::nullopt;
    }
    if (sqlite3_value_type(value) != SQLITE_INTEGER) {
        throw TallyReadFailure(SQLITE_MISMATCH,
                               "korvane_insights: a bound is whole seconds or NULL");
    }
    return sqlite3_value_int64(value);
}

// Frees any earlier message; SQLite frees the new one.
int tallyFail(sqlite3_vtab* table, int code, const char* message) {
    sqlite3_free(table->zErrMsg);
    table->zErrMsg = sqlite3_mprintf("%s", message);
    return code;
}

// The hidden columns take the function's arguments in order: card, periodStart, periodEnd.
int tallyConnect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** made, char**) {
    const int declared = sqlite3_declare_vtab(
        db,
        "CREATE TABLE x(c0, c1, c2, c3, c4, c5, c6, c7, card HIDDEN, periodStart HIDDEN, "
        "periodEnd HIDDEN)");
    if (declared != SQLITE_OK) {
        return declared;
    }
    // Keeps the function out of triggers and views in the schema.
    sqlite3_vtab_config(db, SQLITE_VTAB_DIRECTONLY);
    auto table = std::make_unique<TallyTable>();
    table->db = db;
    // aux is the ConnectionTally handed over in registerOn.
    table->kept = static_cast<ConnectionTally*>(aux);
    *made = table.release();
    return SQLITE_OK;
}

int tallyDisconnect(sqlite3_vtab* table) {
    // The temporary unique_ptr deletes the table.
    std::unique_ptr<TallyTable>(static_cast<TallyTable*>(table));
    return SQLITE_OK;
}

// A plan is accepted only with a usable equality on each hidden column. An equality on c0 adds the
// program as argument 4 and sets idxNum 1.
int tallyBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    int found = 0;
    int programArgument = -1;
    for (int index = 0; index < info->nConstraint; ++index) {
        const auto& constraint = info->aConstraint[index];
        if (constraint.iColumn == 0 && constraint.usable &&
            constraint.op == SQLITE_INDEX_CONSTRAINT_EQ) {
            // The programs-by-day groups of one program.
            programArgument = index;
            continue;
        }
        if (constraint.iColumn < cardColumn) {
            continue;
        }
        // A hidden column constrained other than by a usable equality rejects this plan.
        if (!constraint.usable || constraint.op != SQLITE_INDEX_CONSTRAINT_EQ) {
            return SQLITE_CONSTRAINT;
        }
        info->aConstraintUsage[index].argvIndex = constraint.iColumn - cardColumn + 1;
        info->aConstraintUsage[index].omit = 1;
        // Bit 0 for card, 1 for periodStart, 2 for periodEnd.
        found |= 1 << (constraint.iColumn - cardColumn);
    }
    // 0b111: all three hidden columns were pinned.
    if (found != 0b111) {
        return SQLITE_CONSTRAINT;
    }
    // The per-program plan is made far cheaper below, so the planner prefers pushing c0 = ? down.
    info->estimatedCost = 1000;
    info->estimatedRows = 1000;
    if (programArgument >= 0) {
        info->aConstraintUsage[programArgument].argvIndex = 4;
        info->aConstraintUsage[programArgument].omit = 1;
        info->idxNum = 1;
        info->estimatedCost = 1;
        info->estimatedRows = 20;
    }
    return SQLITE_OK;
}

int tallyOpen(sqlite3_vtab*, sqlite3_vtab_cursor** made) {
    *made = std::make_unique<TallyCursor>().release();
    return SQLITE_OK;
}

int tallyClose(sqlite3_vtab_cursor* cursor) {
    std::unique_ptr<TallyCursor>(static_cast<TallyCursor*>(cursor));
    return SQLITE_OK;
}

int tallyFilter(sqlite3_vtab_cursor* base, int idxNum, const char*, int argc,
                sqlite3_value** argv) {
    auto& cursor = *static_cast<TallyCursor*>(base);
    auto& table = *static_cast<TallyTable*>(base->pVtab);
    cursor.rows.clear();
    cursor.row = 0;
    // With idxNum 1 the program comes fourth, so four arguments are expected; otherwise three.
    if (argc != (idxNum == 1 ? 4 : 3)) {
        return tallyFail(&table, SQLITE_ERROR, "korvane_insights needs a card and two bounds");
    }
    const auto* name = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    // A NULL or unknown card name fails the query.
    const auto part = name == nullptr ? std::nullopt : partNamed(name);
    if (!part) {
        return tallyFail(&table, SQLITE_ERROR, "korvane_insights: no such card");
    }
    try {
        std::optional<std::string> program;
        if (idxNum == 1) {
            const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(argv[3]));
            // A NULL program becomes the empty string, which matches only rows whose first cell is
            // empty text.
            program = bytes == nullptr
                          ? std::string()
                          : std::string(bytes, static_cast<size_t>(sqlite3_value_bytes(argv[3])));
        }
        // boundArgument and partRows may throw; both failure kinds are caught below.
        cursor.rows =
            partRows(table, *part, boundArgument(argv[1]), boundArgument(argv[2]), program);
    } catch (const TallyReadFailure& failure) {
        return tallyFail(&table, failure.code, failure.what());
    } catch (const std::exception& error) {
        return tallyFail(&table, SQLITE_ERROR, error.what());
    }
    return SQLITE_OK;
}

int tallyNext(sqlite3_vtab_cursor* cursor) {
    ++static_cast<TallyCursor*>(cursor)->row;
    return SQLITE_OK;
}

int tallyAtEnd(sqlite3_vtab_cursor* base) {
    const auto& cursor = *static_cast<TallyCursor*>(base);
    // The cursor is at its end when row reaches the end of the kept rows, including when there are
    // none.
    return cursor.row >= cursor.rows.size() ? 1 : 0;
}

int tallyColumn(sqlite3_vtab_cursor* base, sqlite3_context* context, int index) {
    const auto& cursor = *static_cast<TallyCursor*>(base);
    const auto& row = cursor.rows[cursor.row];
    // Columns a row lacks read as NULL, such as c5 of a two-column card or the hidden columns.
    if (index < 0 || static_cast<size_t>(index) >= row.size()) {
        sqlite3_result_null(context);
        return SQLITE_OK;
    }
    std::visit(
        [&](const auto& value) {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, int64_t>) {
                sqlite3_result_int64(context, value);
            } else if constexpr (std::is_same_v<Value, double>) {
                sqlite3_result_double(context, value);
            } else if constexpr (std::is_same_v<Value, std::string>) {
                // SQLITE_TRANSIENT makes SQLite copy the text, since the rows are replaced on the
                // next filter.
                sqlite3_result_text(context, value.data(), static_cast<int>(value.size()),
                                    SQLITE_TRANSIENT);
            } else {
                sqlite3_result_null(context);
            }
        },
        row[static_cast<size_t>(index)]);
    return SQLITE_OK;
}

// The rowid is the row's position in the cursor's rows.
int tallyRowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* id) {
    *id = static_cast<sqlite3_int64>(static_cast<TallyCursor*>(cursor)->row);
    return SQLITE_OK;
}

const sqlite3_module tallyModule = [] {
    sqlite3_module made{};
    made.iVersion = 0;
    made.xCreate = nullptr;  // eponymous only: no CREATE VIRTUAL TABLE
    made.xConnect = tallyConnect;
    made.xBestIndex = tallyBestIndex;
    made.xDisconnect = tallyDisconnect;
    // With no xCreate there is nothing to drop, so destroying is the same as disconnecting.
    made.xDestroy = tallyDisconnect;
    made.xOpen = tallyOpen;
    made.xClose = tallyClose;
    made.xFilter = tallyFilter;
    made.xNext = tallyNext;
    made.xEof = tallyAtEnd;
    made.xColumn = tallyColumn;
    made.xRowid = tallyRowid;
    return made;
}();

}  // namespace

// Each call hands the connection a fresh ConnectionTally that every korvane_insights table on it
// shares.
void InsightsTallyTable::registerOn(sqlite3* db) {
    // SQLite owns what it is handed from here on: it calls the destructor when the connection
    // closes, and at once where registering fails.
    const int result = sqlite3_create_module_v2(
        db, "korvane_insights", &tallyModule, std::make_unique<ConnectionTally>().release(),
        [](void* data) { std::unique_ptr<ConnectionTally>(static_cast<ConnectionTally*>(data)); });
    // The connection stays usable; later queries on korvane_insights then fail with no such table.
    if (result != SQLITE_OK) {
        Logger::defaultLog().notice("Cannot register korvane_insights: {}", result);
    }
}

// ?1 and ?2 are passed through to the function as its bounds, so callers bind the period once.
std::string InsightsTallyTable::statement(InsightsCard card) {
    const std::string from =
        "FROM korvane_insights('" + std::string(insightsCardName(card)) + "', ?1, ?2)";
    if (card == InsightsCard::programDays) {
        // The days of the ten programs with the most runs, picked as the plain statement
        // picks them; each program's days are handed out on their own (c0 = ?).
        return "SELECT " + columnsOf(card) + "\n" + from + "\nWHERE c0 IN (SELECT c0 FROM " +
               "korvane_insights('" + std::string(programRunsName) +
               "', ?1, ?2) ORDER BY c1 DESC, c0 DESC LIMIT 10)\nORDER BY c0, c1";
    }
    // The card's plain ordering is appended as is; an empty ordering adds nothing.
    const std::string ordering = InsightsQueries::ordering(card);
    return "SELECT " + columnsOf(card) + "\n" + from + (ordering.empty() ? "" : "\n" + ordering);
}

}  // namespace korvane
