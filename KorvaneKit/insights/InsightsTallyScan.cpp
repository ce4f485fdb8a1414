#include "KorvaneKit/insights/InsightsTallyScan.h"

#include <sqlite3.h>

#include <array>
#include <exception>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "KorvaneKit/insights/InsightsQueries.h"
#include "KorvaneKit/insights/InsightsTallyCounter.h"
#include "KorvaneKit/insights/LocalOffsets.h"
#include "KorvaneKit/insights/TallyStatement.h"
#include "KorvaneKit/platform/Logger.h"

namespace korvane {
namespace {

// One part of the period's live runs: the condition that narrows the period to it.
struct ScanPart {
    std::string clause;
    std::vector<DatabaseValue> arguments;
    // Read in row order: through the live-command index the whole history would be fetched
    // row by row in the order of the commands.
    bool inRowOrder = false;
};

// The statement that reads `part`: the columns InsightsTally::Run holds, each value as the
// cards' statements would weigh it.
std::string scanStatement(const ScanPart& part) {
    return "SELECT cmd, exitCode, elapsed, pwd, host, shell, timestamp\nFROM history" +
           std::string(part.inRowOrder ? " NOT INDEXED" : "") +
           "\nWHERE cmd IS NOT NULL AND cmd <> '' AND (deleted IS NULL OR deleted = 0) " +
           part.clause;
}

ScanPart wholePeriod(const InsightsQueries& period) {
    return {period.periodClause(), period.periodArguments(), !period.start() && !period.end()};
}

std::optional<int64_t> wholeNumber(TallyStatement& statement) {
    if (!statement.step() || statement.type(0) != SQLITE_INTEGER) {
        return std::nullopt;
    }
    return statement.integer(0);
}

// The period in two parts of about as many runs each, where they can be told apart cheaply;
// else the whole period. The whole history is halved by row id. A period from a start on is
// halved by time, at the time of the run whose row id lies halfway between those of the
// period's earliest and latest runs: histories are written in time order, so that run is close
// to the middle one, and where it is not, the parts are only uneven. Every value of a run's
// time that the period holds is either before that time or not, so no run is in both parts or
// in neither.
std::vector<ScanPart> halves(sqlite3* db, const InsightsQueries& period) {
    if (!period.start() && !period.end()) {
        // Each bound in a query of its own: only a lone MIN or MAX is one step of the table.
        TallyStatement ends(db,
                            "SELECT ((SELECT MIN(rowid) FROM history) + "
                            "(SELECT MAX(rowid) FROM history)) / 2");
        const auto middle = wholeNumber(ends);
        if (!middle) {
            return {wholePeriod(period)};
        }
        const auto id = DatabaseValue::fromInt64(*middle);
        return {{"AND rowid <= ?", {id}, true}, {"AND rowid > ?", {id}, true}};
    }
    if (!period.start()) {
        return {wholePeriod(period)};
    }
    const auto arguments = period.periodArguments();
    const auto endRun = [&](const char* direction) {
        TallyStatement run(db, "SELECT rowid FROM history WHERE 1 " + period.periodClause() +
                                   " ORDER BY timestamp " + direction + " LIMIT 1");
        run.bindAll(arguments);
        return wholeNumber(run);
    };
    const auto first = endRun("ASC");
    const auto last = endRun("DESC");
    if (!first || !last) {
        return {wholePeriod(period)};
    }
    TallyStatement halfway(db,
                           "SELECT timestamp FROM history WHERE rowid >= ? ORDER BY rowid LIMIT 1");
    halfway.bind(1, DatabaseValue::fromInt64(*first / 2 + *last / 2));
    const auto middle = wholeNumber(halfway);
    const int64_t start = *arguments.front().number();
    const std::optional<int64_t> end = period.end() ? arguments.back().number() : std::nullopt;
    if (!middle || *middle <= start || (end && *middle >= *end)) {
        return {wholePeriod(period)};
    }
    const auto split = DatabaseValue::fromInt64(*middle);
    ScanPart later{"AND timestamp >= ?", {split}, false};
    if (end) {
        later.clause += " AND timestamp < ?";
        later.arguments.push_back(arguments.back());
    }
    return {{"AND timestamp >= ? AND timestamp < ?", {arguments.front(), split}, false},
            std::move(later)};
}

enum class PartRead { counted, oddValue, stopped };

// Reads `part` of the history of `db` into `feed`, until it is read or `stop` is asked.
// Stops at the first value of a kind the tally does not weigh as SQL does.
PartRead readPart(sqlite3* db, const ScanPart& part, InsightsTallyCounter::Feed& feed,
                  const std::stop_token& stop) {
    TallyStatement rows(db, scanStatement(part));
    rows.bindAll(part.arguments);
    TallyStatement oddDay(db, "SELECT DATE(?, 'unixepoch', 'localtime')");
    LocalOffsets days;
    std::array<int, 7> types{};
    const auto text = [&](int column) {
        return types[column] == SQLITE_NULL ? std::nullopt
                                            : std::optional<std::string_view>(rows.text(column));
    };
    const auto whole = [&](int column) {
        return types[column] == SQLITE_INTEGER ? std::optional(rows.integer(column)) : std::nullopt;
    };
    while (!stop.stop_requested() && rows.step()) {
        for (size_t column = 0; column < types.size(); ++column) {
            types[column] = rows.type(static_cast<int>(column));
        }
        const auto isTextOrNull = [&](int column) {
            return types[column] == SQLITE_TEXT || types[column] == SQLITE_NULL;
        };
        const auto isWholeOrNull = [&](int column) {
            return types[column] == SQLITE_INTEGER || types[column] == SQLITE_NULL;
        };
        // A duration may be a fraction: the tally sums and compares those as SQL does.
        const bool numberOrNull = isWholeOrNull(2) || types[2] == SQLITE_FLOAT;
        if (types[0] != SQLITE_TEXT || !isWholeOrNull(1) || !numberOrNull || !isTextOrNull(3) ||
            !isTextOrNull(4) || !isTextOrNull(5)) {
            return PartRead::oddValue;
        }
        InsightsTally::Run run;
        run.command = rows.text(0);
        run.exitCode = whole(1);
        if (types[2] == SQLITE_FLOAT) {
            run.elapsed = rows.real(2);
        } else if (const auto elapsed = whole(2)) {
            run.elapsed = *elapsed;
        }
        run.directory = text(3);
        run.host = text(4);
        run.shell = text(5);
        run.time = whole(6);
        run.oddTime = !isWholeOrNull(6);
        // timestamp > 0, as SQL compares: text and blobs sort after every number.
        switch (types[6]) {
            case SQLITE_INTEGER:
                run.dated = *run.time > 0;
                break;
            case SQLITE_FLOAT:
                run.dated = rows.real(6) > 0;
                break;
            case SQLITE_NULL:
                run.dated = false;
                break;
            default:
                run.dated = true;
        }
        if (run.dated) {
            if (run.time && LocalOffsets::covers(*run.time)) {
                run.dayNumber = days.dayOf(*run.time);
            } else {
                oddDay.reset();
                oddDay.bindValue(1, rows.value(6));
                if (oddDay.step() && oddDay.type(0) != SQLITE_NULL) {
                    run.dayText = oddDay.text(0);
                }
            }
        }
        feed.add(run);
    }
    if (stop.stop_requested()) {
        return PartRead::stopped;
    }
    feed.close();
    return PartRead::counted;
}

}  // namespace

void InsightsTallyScan::Closer::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

InsightsTallyScan::InsightsTallyScan() = default;
InsightsTallyScan::~InsightsTallyScan() = default;

sqlite3* InsightsTallyScan::secondConnection(sqlite3* db) {
    if (second_) {
        return second_.get();
    }
    const char* file = sqlite3_db_filename(db, "main");
    if (file == nullptr || *file == '\0') {
        return nullptr;
    }
    sqlite3* opened = nullptr;
    const int result =
        sqlite3_open_v2(file, &opened, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    // A failed open leaves a handle to close too.
    second_.reset(opened);
    if (result != SQLITE_OK) {
        Logger::defaultLog().notice("The statistics read with one connection: {}",
                                    Public(sqlite3_errstr(result)));
        second_.reset();
        return nullptr;
    }
    // A reader waits only while another connection recovers or restarts the log.
    sqlite3_busy_timeout(opened, 2000);
    return opened;
}

std::optional<InsightsTally> InsightsTallyScan::read(sqlite3* db, const InsightsQueries& period) {
    const auto readAlone = [&]() -> std::optional<InsightsTally> {
        InsightsTallyCounter counter;
        InsightsTallyCounter::Feed feed(counter);
        if (readPart(db, wholePeriod(period), feed, {}) == PartRead::oddValue) {
            return std::nullopt;
        }
        return counter.finish();
    };
    const std::vector<ScanPart> parts = halves(db, period);
    sqlite3* second = parts.size() == 2 ? secondConnection(db) : nullptr;
    if (second == nullptr) {
        return readAlone();
    }
    InsightsTallyCounter counter;
    std::optional<PartRead> secondRead;
    std::exception_ptr secondFailure;
    {
        // Asked to stop and joined before the counter goes where the first part throws (a
        // cancelled read); else joined once its part is read.
        std::jthread reader([&](const std::stop_token& stop) {
            try {
                InsightsTallyCounter::Feed feed(counter);
                secondRead = readPart(second, parts[1], feed, stop);
            } catch (...) {
                secondFailure = std::current_exception();
            }
        });
        InsightsTallyCounter::Feed feed(counter);
        const PartRead firstRead = readPart(db, parts[0], feed, {});
        if (firstRead == PartRead::oddValue) {
            return std::nullopt;
        }
        reader.join();
    }
    if (secondFailure) {
        try {
            std::rethrow_exception(secondFailure);
        } catch (const TallyReadFailure& failure) {
            // Read again on the one connection: the counter holds runs of a part read halfway.
            Logger::defaultLog().notice("The statistics' second reader failed: {}",
                                        Public(sqlite3_errstr(failure.code)));
        }
        second_.reset();
        return readAlone();
    }
    if (secondRead == PartRead::oddValue) {
        return std::nullopt;
    }
    return counter.finish();
}

}  // namespace korvane
