#include "Korvane/insights/NewToolsCardModel.h"

#include "Korvane/insights/InsightsFormat.h"

namespace korvane {

QString NewToolsCardModel::title() {
    //: Title of the statistics card of programs first used in the period
    return tr("New in This Period");
}

QString NewToolsCardModel::subtitle() {
    return tr("Programs you started using");
}

QString NewToolsCardModel::emptyText() {
    return tr("Nothing to show yet.");
}

std::vector<NewToolsCardModel::Chip> NewToolsCardModel::chips() const {
    std::vector<Chip> result;
    for (const NewTool& tool : records()) {
        result.push_back({QString::fromStdString(tool.program), detail(tool)});
    }
    return result;
}

QString NewToolsCardModel::detail(const NewTool& tool) {
    //: A new program's chip: %1 is its first use (short month and day), %2 its runs
    return tr("Since %1 · ×%2")
        .arg(insights_format::dateWithSkeleton(tool.firstUsed, "MMMd"),
             insights_format::integer(tool.runs));
}

}  // namespace korvane
