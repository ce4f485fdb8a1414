/*
 * Writes each direction control of a stored text as "<U+XXXX>" and records, for every shown
 * position, the stored index it came from. Selections on the shown text then map back through that
 * table. A text without controls skips the table, and its positions map one to one.
 */
#include "KorvaneQtSupport/VisibleText.h"

#include <algorithm>

#include "KorvaneKit/support/DirectionControls.h"

namespace korvane {
namespace {

// The written form of a direction control, "<U+202E>".
QString written(char16_t control) {
    return QStringLiteral("<U+%1>").arg(QString::number(static_cast<uint>(control), 16).toUpper(),
                                        4, QLatin1Char('0'));
}

bool holdsControl(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar character) { return isDirectionControl(character.unicode()); });
}

}  // namespace

// Every direction control lies in the Basic Multilingual Plane, so one UTF-16 unit is one
// control and surrogates pass through unchanged.
VisibleText::VisibleText(const QString& stored) : stored_(stored) {
    if (!holdsControl(stored)) {
        shown_ = stored;
        return;
    }
    origins_.reserve(static_cast<size_t>(stored.size()) + 16);
    for (qsizetype index = 0; index < stored.size(); ++index) {
        const QChar character = stored[index];
        if (isDirectionControl(character.unicode())) {
            const QString form = written(character.unicode());
            shown_ += form;
            // Every character of a written control records the control's own stored index, so a
            // run of equal origins marks it. For "a", U+202E, "b" the table is 0, eight 1s, 2,
            // then the closing 3.
            origins_.insert(origins_.end(), static_cast<size_t>(form.size()), index);
        } else {
            shown_ += character;
            origins_.push_back(index);
        }
    }
    // The extra entry lets position shown_.size() map to the stored length.
    origins_.push_back(stored.size());
}

QString VisibleText::shown(const QString& stored) {
    return holdsControl(stored) ? VisibleText(stored).text() : stored;
}

qsizetype VisibleText::storedStart(qsizetype position) const {
    position = std::clamp<qsizetype>(position, 0, shown_.size());
    return origins_.empty() ? position : origins_[static_cast<size_t>(position)];
}

qsizetype VisibleText::storedEnd(qsizetype position) const {
    position = std::clamp<qsizetype>(position, 0, shown_.size());
    if (origins_.empty()) {
        return position;
    }
    const auto at = static_cast<size_t>(position);
    // Inside a written control: the selection ends after the control.
    if (position > 0 && origins_[at - 1] == origins_[at]) {
        return origins_[at] + 1;
    }
    return origins_[at];
}

QString VisibleText::storedText(qsizetype start, qsizetype end) const {
    if (start == end) {
        return {};
    }
    const qsizetype from = storedStart(std::min(start, end));
    const qsizetype to = storedEnd(std::max(start, end));
    return stored_.mid(from, to - from);
}

}  // namespace korvane
