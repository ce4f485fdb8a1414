/*
 * Turns the directory records into rows in the records' order, each with its run count formatted
 * and a bar fraction scaled so the busiest directory fills the whole bar.
 */
#include "Korvane/insights/DirectoriesCardModel.h"

#include <algorithm>

#include "Korvane/insights/InsightsFormat.h"

namespace korvane {

QString DirectoriesCardModel::title() {
    //: Title of the statistics card of the working directories with the most commands
    return tr("Busiest Directories");
}

QString DirectoriesCardModel::emptyText() {
    return tr("No directory information recorded yet.");
}

std::vector<DirectoriesCardModel::Row> DirectoriesCardModel::rows() const {
    std::vector<Row> result;
    int64_t largest = 0;
    for (const DirectoryUsage& directory : records()) {
        largest = std::max(largest, directory.runs);
    }
    // The divisor is 1 when there are no records or only zero runs, so the fractions become 0
    // rather than dividing by zero; runs of 40 and 10 give 1.0 and 0.25.
    const double reference = largest > 0 ? static_cast<double>(largest) : 1.0;
    for (const DirectoryUsage& directory : records()) {
        result.push_back({QString::fromStdString(directory.abbreviatedPath()),
                          QString::fromStdString(directory.path),
                          static_cast<double>(directory.runs) / reference,
                          insights_format::integer(directory.runs)});
    }
    return result;
}

}  // namespace korvane
