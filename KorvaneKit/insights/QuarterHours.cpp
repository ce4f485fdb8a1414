#include "KorvaneKit/insights/QuarterHours.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KorvaneKit/insights/CivilDays.h"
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
    constexpr int64_t firstSecond = -62'167'219'200;  // 0000-01-01
    constexpr int64_t endSecond = 253'402'300'800;    // 10000-01-01
    if (localSeconds < firstSecond || localSeconds >= endSecond) {
        return std::nullopt;
    }
    const int64_t days = floorDivide(localSeconds, 86'400);
    const CivilDate date = civilFromDays(days);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d", static_cast<int>(date.year),
                  static_cast<int>(date.month), static_cast<int>(date.day),
                  static_cast<int>((localSeconds - days * 86'400) / 3600));
    return text;
}

// Local times as unixepoch(t, 'unixepoch', 'localtime') gives them.
class LocalTimes {
  public:
    explicit LocalTimes(sqlite3* db)
        : sqlite_(db, "SELECT unixepoch(?, 'unixepoch', 'localtime')") {}

    std::optional<int64_t> at(int64_t time) {
        if (LocalOffsets::covers(time)) {
            return offsets_->localSeconds(time);
        }
        sqlite_.reset();
        sqlite_.bind(1, DatabaseValue::fromInt64(time));
        if (!sqlite_.step() || sqlite_.type(0) != SQLITE_INTEGER) {
            return std::nullopt;
        }
        return sqlite_.integer(0);
    }

  private:
    std::unique_ptr<LocalOffsets> offsets_ = std::make_unique<LocalOffsets>();
    TallyStatement sqlite_;
};

// One hour's counts, added up as SQL's SUM adds them: a sum of no value is NULL.
struct Slot {
    int64_t runs = 0;
    std::optional<int64_t> succeeded;
    std::optional<int64_t> failed;
    std::optional<int64_t> interrupted;

    static void add(std::optional<int64_t>& sum, const TallyCell& value) {
        if (const auto* number = std::get_if<int64_t>(&value)) {
            sum = sum.value_or(0) + *number;
        }
    }
    static void add(std::optional<int64_t>& sum, const std::optional<int64_t>& value) {
        if (value) {
            sum = sum.value_or(0) + *value;
        }
    }
    void add(const Slot& other) {
        runs += other.runs;
        add(succeeded, other.succeeded);
        add(failed, other.failed);
        add(interrupted, other.interrupted);
    }
    void add(const TallyCell& runsCell, const TallyCell& ok, const TallyCell& bad,
             const TallyCell& stopped) {
        if (const auto* number = std::get_if<int64_t>(&runsCell)) {
            runs += *number;
        }
        add(succeeded, ok);
        add(failed, bad);
        add(interrupted, stopped);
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

TallyRows quarterHourRows(sqlite3* db, std::optional<int64_t> periodStart,
                          std::optional<int64_t> periodEnd) {
    const int64_t startSeconds = periodStart.value_or(0);
    const int64_t endSeconds = periodEnd.value_or(schema::historyQuarterTimeLimit);
    const int64_t first = std::max<int64_t>(ceilDivide(startSeconds, quarter), 0);
    const int64_t last =
        std::min(floorDivide(endSeconds, quarter), schema::historyQuarterTimeLimit / quarter);
    if (first >= last) {
        throw TallyReadFailure(SQLITE_MISUSE, "korvane_insights: no whole quarter in the period");
    }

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
            const TallyCell runs = quarters.cell(1);
            const TallyCell ok = quarters.cell(2);
            const TallyCell bad = quarters.cell(3);
            const TallyCell stopped = quarters.cell(4);
            const auto localStart = local.at(start);
            const auto localEnd = local.at(start + quarter - 1);
            const bool even = localStart && localEnd && *localEnd - *localStart == quarter - 1 &&
                              *localStart % quarter == 0;
            // Counts of another kind than the writers keep are read from the runs instead.
            if (even && isWholeOrNull(runs) && isWholeOrNull(ok) && isWholeOrNull(bad) &&
                isWholeOrNull(stopped)) {
                const int64_t hour = *localStart - (((*localStart % 3600) + 3600) % 3600);
                hours.try_emplace(hours.end(), hour)->second.add(runs, ok, bad, stopped);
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
            slots[text ? std::optional<std::string>(*text) : std::nullopt].add(
                runs.cell(1), runs.cell(2), runs.cell(3), runs.cell(4));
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
        rows.push_back({slot ? TallyCell(*slot) : TallyCell(), counts.runs,
                        orNull(counts.succeeded), orNull(counts.failed),
                        orNull(counts.interrupted)});
    }
    return rows;
}

}  // namespace korvane
