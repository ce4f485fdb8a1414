#include "Korvane/insights/CorrectionsCardModel.h"

namespace korvane {

QString CorrectionsCardModel::title() {
    //: Title of the statistics card of failed commands and the commands that fixed them
    return tr("Corrections");
}

QString CorrectionsCardModel::subtitle() {
    return tr("A failed command, then the fix that worked");
}

QString CorrectionsCardModel::emptyText() {
    return tr("No corrections detected yet.");
}

std::vector<CorrectionsCardModel::Row> CorrectionsCardModel::rows() const {
    std::vector<Row> result;
    for (const Correction& correction : records()) {
        result.push_back({QString::fromStdString(correction.failed),
                          QString::fromStdString(correction.fixed),
                          //: How often a correction was made; the sign is U+00D7
                          tr("×%1").arg(correction.times)});
    }
    return result;
}

}  // namespace korvane
