/*
 * Builds the exit-code donut from the code counts, read in their stored order: the first six
 * become coloured slices and the rest fold into one gray "Other" slice. Selection maps either a
 * hovered legend id or a pointer angle onto a slice. angleValue first turns the angle into a point
 * on the running-count scale, and selectedSlice then walks the slices to find it. The centre,
 * legend and share texts all read the same total, so they stay consistent with the slices.
 */
#include "Korvane/insights/ExitCodesCardModel.h"

#include <algorithm>
#include <cmath>

#include "Korvane/insights/InsightsFormat.h"
#include "KorvaneKit/insights/ExitCodes.h"

namespace korvane {

namespace {

// The codes that read the same on every dashboard: failure, misuse, not found, Ctrl-C and
// Ctrl-Z.
std::optional<QString> fixedColor(int64_t code) {
    switch (code) {
        case 1:
            return QStringLiteral("red");
        case 2:
            return QStringLiteral("pink");
        case 127:
            return QStringLiteral("purple");
        case 130:
            return QStringLiteral("orange");
        case 146:
            return QStringLiteral("yellow");
        default:
            return std::nullopt;
    }
}

}  // namespace

const std::vector<QString>& ExitCodesCardModel::palette() {
    static const std::vector<QString> colors{"teal", "indigo", "mint", "brown", "cyan", "pink"};
    return colors;
}

QString ExitCodesCardModel::title() {
    //: Title of the statistics card of the exit codes of failed commands
    return tr("Exit Codes");
}

QString ExitCodesCardModel::subtitle() {
    return tr("Why commands ended with a non-zero status");
}

QString ExitCodesCardModel::emptyText(const std::optional<InsightsSummary>& summary) {
    if (summary && summary->succeeded + summary->failed + summary->interrupted == 0) {
        //: Exit-code card of a period whose commands carry no exit status
        return tr("No exit codes were recorded in this period.");
    }
    return tr("Every command exited with 0.");
}

std::vector<ExitCodesCardModel::Slice> ExitCodesCardModel::slices() const {
    std::vector<Slice> result;
    const auto& codes = records();
    // Counts only the palette colours handed out. Codes with a fixed colour do not advance it, so
    // the first code without one always gets the palette's first colour.
    size_t nextColor = 0;
    for (size_t index = 0; index < std::min(codes.size(), shownCodes); ++index) {
        QString color;
        if (const auto fixed = fixedColor(codes[index].code)) {
            color = *fixed;
        } else if (nextColor < palette().size()) {
            color = palette()[nextColor++];
        } else {
            color = QStringLiteral("gray");
        }
        result.push_back({codes[index].code, codes[index].count, color});
    }
    int64_t rest = 0;
    for (size_t index = shownCodes; index < codes.size(); ++index) {
        rest += codes[index].count;
    }
    // There is no "Other" slice when there are six or fewer codes, or when the remaining counts
    // sum to zero.
    if (rest >= 1) {
        result.push_back({std::nullopt, rest, QStringLiteral("gray")});
    }
    return result;
}

int64_t ExitCodesCardModel::total() const {
    // The slices cover every code (the rest in "Other"), so their sum is the codes' sum.
    int64_t sum = 0;
    for (const ExitCodeCount& code : records()) {
        sum += code.count;
    }
    return sum;
}

std::optional<ExitCodesCardModel::Slice> ExitCodesCardModel::selectedSlice(
    std::optional<int64_t> hoveredCode, std::optional<int64_t> selectedAngle) const {
    const auto all = slices();
    // A hovered legend row wins over the pointer angle. An id with no slice, such as -1 when
    // nothing is grouped, gives none.
    if (hoveredCode) {
        const auto found = std::find_if(
            all.begin(), all.end(), [&](const Slice& slice) { return slice.id() == *hoveredCode; });
        return found != all.end() ? std::optional<Slice>(*found) : std::nullopt;
    }
    if (selectedAngle) {
        int64_t running = 0;
        for (const Slice& slice : all) {
            running += slice.count;
            // The comparison is strict: with counts 5, 3 and 2, a value of 5 falls past the first
            // slice and selects the second, while 0 to 4 select the first.
            if (running > *selectedAngle) {
                return slice;
            }
        }
    }
    return std::nullopt;
}

int64_t ExitCodesCardModel::angleValue(double degrees) const {
    // The double fmod maps any angle, negative ones included, into [0, 360). For example, -90
    // becomes 270, which with a total of 10 yields floor(7.5) = 7, the third slice of 5, 3 and 2.
    // A total of 0 always yields 0.
    const double turned = std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0);
    return static_cast<int64_t>(std::floor(turned / 360.0 * static_cast<double>(total())));
}

QString ExitCodesCardModel::centerNumber(const std::optional<Slice>& selected) const {
    return insights_format::integer(selected ? selected->count : total());
}

QString ExitCodesCardModel::centerCaption(const std::optional<Slice>& selected) {
    if (!selected) {
        //: Caption under the number of failed commands in the centre of the exit-code donut
        return tr("non-zero");
    }
    return codeText(*selected);
}

QString ExitCodesCardModel::codeText(const Slice& slice) {
    //: The slice of the exit-code donut that groups the less frequent codes
    return slice.code ? QString::number(*slice.code) : tr("Other");
}

std::optional<QString> ExitCodesCardModel::meaning(const Slice& slice) {
    if (!slice.code) {
        return std::nullopt;
    }
    const auto text = ExitCodes::meaning(*slice.code);
    return text ? std::optional<QString>(QString::fromStdString(*text)) : std::nullopt;
}

QString ExitCodesCardModel::share(const Slice& slice) const {
    // The divisor is at least 1, so an empty record list does not divide by zero.
    return insights_format::percent(static_cast<double>(slice.count) /
                                    static_cast<double>(std::max<int64_t>(total(), 1)));
}

}  // namespace korvane
