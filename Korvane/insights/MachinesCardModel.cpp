/*
 * Builds the machines-and-shells card's blocks. Each host or shell list that has entries is merged
 * by its shown label and sorted by count. Each merged entry becomes a segment with its fraction of
 * the list's total, a percent text and a palette colour. The two label functions decide both what
 * is shown and which recorded names fall into one segment.
 */
#include "Korvane/insights/MachinesCardModel.h"

#include <QStringList>
#include <algorithm>

#include "Korvane/insights/InsightsFormat.h"

namespace korvane {

namespace {

// Merging looks up each label with a linear search over the entries merged so far, so the work
// grows with the square of the number of distinct labels.
std::vector<MachinesCardModel::Segment> block(const std::vector<NamedCount>& entries,
                                              QString (*label)(const QString&)) {
    // Names that read the same ("fish" and "/usr/bin/fish") are one entry: the first name
    // recorded for it, the counts added, in the order of the added counts.
    struct Entry {
        QString name;
        QString label;
        double count = 0;
    };
    std::vector<Entry> merged;
    double total = 0;
    for (const NamedCount& entry : entries) {
        const QString name = QString::fromStdString(entry.name);
        const QString shown = label(name);
        const auto same = std::find_if(merged.begin(), merged.end(),
                                       [&](const Entry& each) { return each.label == shown; });
        const auto count = static_cast<double>(entry.count);
        if (same == merged.end()) {
            merged.push_back({name, shown, count});
        } else {
            same->count += count;
        }
        total += count;
    }
    // The stable sort keeps first-seen order among equal counts, so ties keep the list's order and
    // the same input always gives the same colours.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const Entry& a, const Entry& b) { return a.count > b.count; });
    // A total of zero (every count zero) would divide by zero; with a base of 1 each fraction is
    // then 0.
    const double base = std::max(total, 1.0);
    const auto& colors = MachinesCardModel::palette();
    std::vector<MachinesCardModel::Segment> segments;
    for (size_t index = 0; index < merged.size(); ++index) {
        // Example: ("fish", 3), ("/usr/bin/fish", 1) and ("zsh", 2) merge into fish 4 and zsh 2 of
        // a total of 6, giving fractions 0.667 and 0.333. Colours cycle, so a ninth entry takes
        // the first colour again.
        const double fraction = merged[index].count / base;
        segments.push_back({merged[index].name, merged[index].label, fraction,
                            insights_format::percent(fraction), colors[index % colors.size()]});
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
    // A list that is not loaded, or that is empty, gives no block, so the result holds zero, one
    // or two blocks, and a lone block may be either the hosts or the shells.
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
    // The comparison is case-sensitive, so "mini.LOCAL" stays whole, and a name that is only
    // ".local" becomes empty.
    return name.endsWith(suffix, Qt::CaseSensitive) ? name.chopped(suffix.size()) : name;
}

QString MachinesCardModel::shellLabel(const QString& name) {
    // SkipEmptyParts drops the empty pieces left by leading, trailing or doubled slashes; an empty
    // name, or one made only of slashes, has no parts and is returned unchanged.
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? name : parts.last();
}

}  // namespace korvane
