#include "Korvane/insights/SlowestCardModel.h"

#include <algorithm>

#include "Korvane/insights/InsightsFormat.h"

namespace korvane {

QString SlowestCardModel::title() {
    //: Title of the statistics card of the commands with the longest average running time
    return tr("Slowest Commands");
}

QString SlowestCardModel::subtitle() {
    return tr("Average running time, commands run at least 3 times");
}

QString SlowestCardModel::emptyText() {
    return tr("No timing information recorded yet.");
}

std::vector<SlowestCardModel::Row> SlowestCardModel::rows() const {
    std::vector<Row> result;
    double slowest = 0;
    for (const SlowCommand& command : records()) {
        slowest = std::max(slowest, command.averageSeconds);
    }
    const double reference = slowest > 0 ? slowest : 1.0;
    for (const SlowCommand& command : records()) {
        result.push_back({QString::fromStdString(command.command),
                          command.averageSeconds / reference,
                          //: Average running time of a command; %1 is a duration like 1m 30s
                          tr("avg %1").arg(insights_format::durationText(command.averageSeconds)),
                          //: Longest running time of a command; %1 is a duration like 3m 20s
                          tr("max %1").arg(insights_format::durationText(command.maxSeconds)),
                          //: Number of runs of a command; the sign is U+00D7
                          tr("×%1").arg(command.runs)});
    }
    return result;
}

}  // namespace korvane
