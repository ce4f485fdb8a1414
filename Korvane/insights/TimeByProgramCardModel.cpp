/*
 * Turns the card's program time records into chart bars with formatted durations, and derives the
 * chart's height and the end of its time scale from those same records.
 */
#include "Korvane/insights/TimeByProgramCardModel.h"

#include <algorithm>

#include "Korvane/insights/InsightsFormat.h"

namespace korvane {

QString TimeByProgramCardModel::title() {
    //: Title of the statistics card of the running time per program
    return tr("Where the Time Goes");
}

QString TimeByProgramCardModel::subtitle() {
    return tr("Commands that finished within an hour, by program");
}

QString TimeByProgramCardModel::emptyText() {
    return tr("No timing information recorded yet.");
}

std::vector<TimeByProgramCardModel::Bar> TimeByProgramCardModel::bars() const {
    std::vector<Bar> result;
    for (const ProgramTime& program : records()) {
        result.push_back({QString::fromStdString(program.program), program.totalSeconds,
                          insights_format::durationText(program.totalSeconds)});
    }
    return result;
}

int TimeByProgramCardModel::chartHeight() const {
    const size_t count = records().size();
    // Three bars give 3 × 30 + 8 = 98.
    return static_cast<int>(count) * rowHeight + extraHeight;
}

double TimeByProgramCardModel::scaleMaximum() const {
    double longest = 0;
    for (const ProgramTime& program : records()) {
        longest = std::max(longest, program.totalSeconds);
    }
    // With no records the longest total stays 0, so returning the bare headroom keeps the scale's
    // end above zero; a longest total of 3600 seconds gives 4680.
    return isEmpty() ? scaleHeadroom : scaleHeadroom * longest;
}

}  // namespace korvane
