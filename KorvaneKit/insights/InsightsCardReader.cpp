/*
 * Decodes the rows of one card's statement into that card's member of a snapshot. Most cards go
 * through readAll, which keeps each row that the record type's fromRow accepts. The corrections
 * list is then cut down to likely fixes. The programDays and hourSlots rows are parsed with the
 * calendar and built into trends and activity, using the reader's stored period, interval and now,
 * so every card read by one reader describes the same span.
 */
#include "KorvaneKit/insights/InsightsCardReader.h"

#include <utility>
#include <vector>

namespace korvane {
namespace {

// A row that fromRow rejects is dropped without an error, so a malformed row shortens the list
// instead of throwing. The reserve is sized for the case where every row parses.
template <typename Record>
std::vector<Record> readAll(const DatabaseResult& result) {
    std::vector<Record> records;
    records.reserve(result.rows.size());
    for (const auto& row : result.rows) {
        if (auto record = Record::fromRow(row)) {
            records.push_back(std::move(*record));
        }
    }
    return records;
}

// Keeps the rows in their incoming order, so under the statement's ORDER BY times DESC the most
// frequent likely fixes are kept. The loop stops once 20 are kept, so later rows are never tested.
std::vector<Correction> likelyFixes(std::vector<Correction> corrections) {
    std::vector<Correction> likely;
    for (auto& correction : corrections) {
        if (likely.size() == InsightsCardReader::shownCorrections) {
            break;
        }
        // A row that isLikelyFix rejects is skipped but does not count toward the 20, so more than
        // 20 rows may be read to fill the list.
        if (Correction::isLikelyFix(correction.failed, correction.fixed)) {
            likely.push_back(std::move(correction));
        }
    }
    return likely;
}

}  // namespace

void InsightsCardReader::read(InsightsCard card, const DatabaseResult& result,
                              const Calendar& calendar, InsightsSnapshot& snapshot) const {
    switch (card) {
        case InsightsCard::corrections:
            snapshot.corrections = likelyFixes(readAll<Correction>(result));
            return;
        case InsightsCard::programDays:
            // Trends use trendBucket while the activity below uses bucket, so one period can chart
            // them in different units; for example, lastYear has monthly trends and weekly
            // activity.
            snapshot.programs =
                ProgramTrends::make(ProgramTrends::parse(result.rows, calendar), interval_.start,
                                    interval_.end, period_.trendBucket(), now_, calendar);
            return;
        case InsightsCard::summary:
            // An empty result gives a zeroed summary instead of reading rows[0] out of range.
            snapshot.summary =
                result.rows.empty() ? InsightsSummary{} : InsightsSummary::fromRow(result.rows[0]);
            return;
        case InsightsCard::hourSlots:
            snapshot.activity =
                InsightsActivity::make(HourSlot::parse(result.rows, calendar), interval_.start,
                                       interval_.end, period_.bucket(), now_, calendar);
            return;
        case InsightsCard::mostFailed:
            snapshot.mostFailed = readAll<FailedCommand>(result);
            return;
        case InsightsCard::topDirectories:
            snapshot.topDirectories = readAll<DirectoryUsage>(result);
            return;
        case InsightsCard::timeByProgram:
            snapshot.timeByProgram = readAll<ProgramTime>(result);
            return;
        case InsightsCard::hosts:
            snapshot.hosts = readAll<NamedCount>(result);
            return;
        case InsightsCard::shells:
            snapshot.shells = readAll<NamedCount>(result);
            return;
        case InsightsCard::slowest:
            snapshot.slowest = readAll<SlowCommand>(result);
            return;
        case InsightsCard::exitCodes:
            snapshot.exitCodes = readAll<ExitCodeCount>(result);
            return;
        case InsightsCard::newTools:
            snapshot.newTools = readAll<NewTool>(result);
            return;
    }
}

}  // namespace korvane
