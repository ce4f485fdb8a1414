#include "Korvane/insights/MachinesCardModel.h"

#include <QStringList>
#include <algorithm>

#include "Korvane/insights/InsightsFormat.h"

namespace korvane {

namespace {

std::vector<MachinesCardModel::Segment> block(const std::vector<NamedCount>& entries,
                                              QString (*label)(const QString&)) {
    double total = 0;
    for (const NamedCount& entry : entries) {
        total += static_cast<double>(entry.count);
    }
    const double base = std::max(total, 1.0);
    const auto& colors = MachinesCardModel::palette();
    std::vector<MachinesCardModel::Segment> segments;
    for (size_t index = 0; index < entries.size(); ++index) {
        const QString name = QString::fromStdString(entries[index].name);
        const double fraction = static_cast<double>(entries[index].count) / base;
        segments.push_back({name, label(name), fraction, insights_format::percent(fraction),
                            colors[index % colors.size()]});
    }
    return segments;
}

}  // namespace

const std::vector<QString>& MachinesCardModel::palette() {
    static const std::vector<QString> colors{"blue", "green", "orange", "purple",
                                             "pink", "teal",  "indigo", "gray"};
    return colors;
}

QString MachinesCardModel::title() {
    //: Title of the statistics card of the host machines and shells that ran commands
    return tr("Machines and Shells");
}

QString MachinesCardModel::emptyText() {
    return tr("Nothing to show yet.");
}

std::vector<std::vector<MachinesCardModel::Segment>> MachinesCardModel::blocks() const {
    std::vector<std::vector<Segment>> result;
    if (hosts_ && !hosts_->empty()) {
        result.push_back(block(*hosts_, &MachinesCardModel::hostLabel));
    }
    if (shells_ && !shells_->empty()) {
        result.push_back(block(*shells_, &MachinesCardModel::shellLabel));
    }
    return result;
}

QString MachinesCardModel::hostLabel(const QString& name) {
    static const QString suffix = QStringLiteral(".local");
    return name.endsWith(suffix, Qt::CaseSensitive) ? name.chopped(suffix.size()) : name;
}

QString MachinesCardModel::shellLabel(const QString& name) {
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? name : parts.last();
}

}  // namespace korvane
