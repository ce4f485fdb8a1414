#include "KorvaneKit/insights/QuarterHours.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "KorvaneKit/insights/InsightsQueries.h"
#include "KorvaneKit/insights/LocalOffsets.h"
#include "KorvaneKit/insights/TallyStatement.h"
#include "KorvaneKit/storage/Schema.h"

namespace korvane {
namespace {

constexpr int64_t quarter = 900;

int64_t floorDivide(int64_t value, int64_t divisor) {
    return value / divisor - (value % divisor < 0 ? 1 : 0);
}

int64_t ceilDivide(int64_t value, int64_t divisor) {
    return value / divisor + (value % divisor > 0 ? 1 : 0);
}

// "YYYY-MM-DD HH" of local seconds, as strftime writes it; none outside the years 0 to 9999,
// where SQLite gives none.
std::optional<std::string> slotText(int64_t localSeconds) {
    using namespace std::chrono;
    const sys_seconds time{seconds{localSeconds}};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    if (date.year() < year{0} || date.year() > year{9999}) {
        return std::nullopt;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(floor<hours>(time - day).count()));
    return text;
}

// Local times as unixepoch(t, 'unixepoch', 'localtime') gives them.
class LocalTimes {
  public:
    explicit LocalTimes(sqlite3* db)
        : sqlite_(db, "SELECT unixepoch(?, 'unixepoch', 'localtime')") {}

    std::optional<int64_t> at(int64_t time) {
        if (LocalOffsets::covers(time)) {
            return offsets_.localSeconds(time);
        }
        sqlite_.reset();
        sqlite_.bind(1, DatabaseValue::fromInt64(time));
        if (!sqlite_.step() || sqlite_.type(0) != SQLITE_INTEGER) {
            return std::nullopt;
        }
        return sqlite_.integer(0);
    }

  private:
    LocalOffsets offsets_;
    TallyStatement sqlite_;
};

std::optional<int64_t> wholeOrNone(const TallyCell& cell) {
    const auto* number = std::get_if<int64_t>(&cell);
    return number ? std::optional(*number) : std::nullopt;
}

// Counts of runs, added up as SQL's SUM adds them: a sum of no value is NULL.
struct Slot {
    std::optional<int64_t> runs;
    std::optional<int64_t> succeeded;
    std::optional<int64_t> failed;
    std::optional<int64_t> interrupted;

    // The counts in columns 1 to 4 of `statement`'s row.
    static Slot of(const TallyStatement& statement) {
        return {wholeOrNone(statement.cell(1)), wholeOrNone(statement.cell(2)),
                wholeOrNone(statement.cell(3)), wholeOrNone(statement.cell(4))};
    }
    void add(const Slot& other) {
        for (const auto& [sum, value] :
             {std::pair{&runs, other.runs}, std::pair{&succeeded, other.succeeded},
              std::pair{&failed, other.failed}, std::pair{&interrupted, other.interrupted}}) {
            if (value) {
                *sum = sum->value_or(0) + *value;
            }
        }
    }
};

struct Range {
    int64_t start = 0;
    std::optional<int64_t> end;
};

bool isWholeOrNull(const TallyCell& cell) {
    return std::holds_alternative<int64_t>(cell) || std::holds_alternative<std::monostate>(cell);
}

}  // namespace

std::optional<QuarterSpan> wholeQuarters(std::optional<int64_t> periodStart,
                                         std::optional<int64_t> periodEnd) {
    const int64_t first = std::max<int64_t>(ceilDivide(periodStart.value_or(0), quarter), 0);
    const int64_t last =
        std::min(floorDivide(periodEnd.value_or(schema::historyQuarterTimeLimit), quarter),
                 schema::historyQuarterTimeLimit / quarter);
    return first < last ? std::optional(QuarterSpan{first, last}) : std::nullopt;
}

TallyRows quarterHourRows(sqlite3* db, std::optional<int64_t> periodStart,
                          std::optional<int64_t> periodEnd) {
    const auto span = wholeQuarters(periodStart, periodEnd);
    if (!span) {
        throw TallyReadFailure(SQLITE_MISUSE, "korvane_insights: no whole quarter in the period");
    }
    const auto [first, last] = *span;
    const int64_t startSeconds = periodStart.value_or(0);

    // The whole quarters by the first second of their local hour, turned into texts once per
    // hour at the end; the runs read one by one by the text SQLite gives their hour.
    std::map<int64_t, Slot> hours;
    std::map<std::optional<std::string>, Slot> slots;
    // Runs read one by one: those of a quarter that may fall into two local hours (its local
    // times at both ends are not 899 seconds apart, its local start is not a whole quarter hour,
    // or SQLite gives no local time), those from the end of the last whole quarter on and those
    // before the first.
    std::vector<Range> oneByOne;
    {
        LocalTimes local(db);
        TallyStatement quarters(
            db,
            "SELECT quarter, runs, CASE WHEN withExit > 0 THEN succeeded END,\n"
            "       CASE WHEN withExit > 0 THEN failed END,\n"
            "       CASE WHEN withExit > 0 THEN interrupted END\n"
            "FROM history_quarter\nWHERE quarter >= ? AND quarter < ? AND runs > 0\n"
            "ORDER BY quarter");
        quarters.bind(1, DatabaseValue::fromInt64(first));
        quarters.bind(2, DatabaseValue::fromInt64(last));
        while (quarters.step()) {
            const int64_t start = quarters.integer(0) * quarter;
            const auto localStart = local.at(start);
            const auto localEnd = local.at(start + quarter - 1);
            const bool even = localStart && localEnd && *localEnd - *localStart == quarter - 1 &&
                              *localStart % quarter == 0;
            // Counts of another kind than the writers keep are read from the runs instead.
            if (even && isWholeOrNull(quarters.cell(1)) && isWholeOrNull(quarters.cell(2)) &&
                isWholeOrNull(quarters.cell(3)) && isWholeOrNull(quarters.cell(4))) {
                const int64_t hour = *localStart - (((*localStart % 3600) + 3600) % 3600);
                hours.try_emplace(hours.end(), hour)->second.add(Slot::of(quarters));
            } else if (!oneByOne.empty() && oneByOne.back().end == start) {
                oneByOne.back().end = start + quarter;
            } else {
                oneByOne.push_back({start, start + quarter});
            }
        }
    }
    oneByOne.push_back({last * quarter, periodEnd});
    if (startSeconds > 0 && startSeconds < first * quarter) {
        oneByOne.push_back({startSeconds, first * quarter});
    }
    TallyStatement bounded(db, InsightsQueries::hourSlotRuns(true));
    TallyStatement open(db, InsightsQueries::hourSlotRuns(false));
    for (const Range& range : oneByOne) {
        TallyStatement& runs = range.end ? bounded : open;
        runs.reset();
        runs.bind(1, DatabaseValue::fromInt64(range.start));
        if (range.end) {
            runs.bind(2, DatabaseValue::fromInt64(*range.end));
        }
        while (runs.step()) {
            const TallyCell slot = runs.cell(0);
            const auto* text = std::get_if<std::string>(&slot);
            slots[text ? std::optional<std::string>(*text) : std::nullopt].add(Slot::of(runs));
        }
    }

    for (const auto& [hour, counts] : hours) {
        slots[slotText(hour)].add(counts);
    }
    TallyRows rows;
    rows.reserve(slots.size());
    const auto orNull = [](const std::optional<int64_t>& value) {
        return value ? TallyCell(*value) : TallyCell();
    };
    for (const auto& [slot, counts] : slots) {
        rows.push_back({slot ? TallyCell(*slot) : TallyCell(), orNull(counts.runs),
                        orNull(counts.succeeded), orNull(counts.failed),
                        orNull(counts.interrupted)});
    }
    return rows;
}

}  // namespace korvane
