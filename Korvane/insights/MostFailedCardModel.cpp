#include "Korvane/insights/MostFailedCardModel.h"

namespace korvane {

QString MostFailedCardModel::title() {
    //: Title of the statistics card of the commands that fail most often
    return tr("Most-Failed Commands");
}

QString MostFailedCardModel::subtitle() {
    return tr("Bars show how often each one fails");
}

QString MostFailedCardModel::emptyText() {
    return tr("No failed commands recorded yet.");
}

std::vector<MostFailedCardModel::Row> MostFailedCardModel::rows() const {
    std::vector<Row> result;
    for (const FailedCommand& command : records()) {
        result.push_back({QString::fromStdString(command.command), command.failureRate(),
                          //: Failures of one command in the most-failed card; %1 is the count
                          tr("%1 failed").arg(command.fails),
                          //: Share of a command's runs that succeeded, in whole percent
                          tr("%1% ok").arg(command.successPercent())});
    }
    return result;
}

}  // namespace korvane
