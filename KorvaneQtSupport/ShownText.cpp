/*
 * Records how a shown text is built from a stored one and maps shown positions back to stored
 * ones. A Builder walks the stored text front to back with a stored cursor, and each keep, replace
 * or add appends a Segment to a single Step. finish() passes the rest through and drops the step
 * when it changes nothing. map() clamps a shown position and sends it through the steps from last
 * to first, with mapped() locating the segment in each, so then() can stack a later transformation
 * on top.
 */
#include "KorvaneQtSupport/ShownText.h"

#include <algorithm>
#include <utility>

#include "KorvaneKit/support/DirectionControls.h"

namespace korvane {

ShownText::ShownText(const QString& stored) : stored_(stored), shown_(stored) {}

ShownText::Builder::Builder(const QString& stored) {
    result_.stored_ = stored;
    result_.steps_.emplace_back();
}

void ShownText::Builder::append(qsizetype storedLength, QStringView shown, bool characterwise) {
    // A length past the remaining stored text is cut to what is left, and a negative one to zero,
    // so the cursor never passes the stored end. A call that then consumes and shows nothing
    // leaves no empty segment.
    storedLength = std::clamp<qsizetype>(storedLength, 0, result_.stored_.size() - stored_);
    if (storedLength == 0 && shown.isEmpty()) {
        return;
    }
    Step& step = result_.steps_.front();
    // Characters kept one after another make one segment.
    if (characterwise && !step.empty() && step.back().characterwise &&
        step.back().storedStart + step.back().storedLength == stored_) {
        // Extends the previous kept run when it ends exactly at the cursor, so keep(2) then
        // keep(3) from stored 0 give one segment covering stored 0 to 5.
        step.back().shownLength += shown.size();
        step.back().storedLength += storedLength;
    } else {
        Segment segment;
        // Both starts are taken before shown_ and the cursor advance below, so each segment begins
        // where the previous one ended in both texts.
        segment.shownStart = result_.shown_.size();
        segment.shownLength = shown.size();
        segment.storedStart = stored_;
        segment.storedLength = storedLength;
        segment.characterwise = characterwise;
        step.push_back(segment);
    }
    result_.shown_ += shown;
    stored_ += storedLength;
}

void ShownText::Builder::keep(qsizetype length) {
    length = std::clamp<qsizetype>(length, 0, result_.stored_.size() - stored_);
    append(length, QStringView(result_.stored_).mid(stored_, length), true);
}

void ShownText::Builder::replace(qsizetype length, QStringView shown) {
    append(length, shown, false);
}

void ShownText::Builder::add(QStringView shown) {
    append(0, shown, false);
}

ShownText ShownText::Builder::finish() && {
    keep(result_.stored_.size() - stored_);
    // Only an identity result clears steps_: equal texts built solely from kept runs, which map()
    // then passes straight through. A replace that happens to show the same characters keeps its
    // step, so a partial selection still takes its whole unit.
    if (result_.shown_ == result_.stored_ &&
        std::all_of(result_.steps_.front().begin(), result_.steps_.front().end(),
                    [](const Segment& segment) { return segment.characterwise; })) {
        result_.steps_.clear();
    }
    return std::move(result_);
}

qsizetype ShownText::mapped(const Step& step, qsizetype position, bool atEnd) {
    if (step.empty()) {
        return 0;
    }
    // The last segment that starts before the position (at it, for a start).
    auto after = std::upper_bound(
        step.begin(), step.end(), position,
        [](qsizetype at, const Segment& segment) { return at < segment.shownStart; });
    if (after == step.begin()) {
        return step.front().storedStart;
    }
    auto segment = std::prev(after);
    if (atEnd) {
        // An end at a segment's start closes the segment before it, not one that adds only.
        while (segment != step.begin() && segment->shownStart == position) {
            --segment;
        }
    } else {
        // A start at the end of what is shown before a segment that shows nothing (a removed
        // part) begins after it.
        while (std::next(segment) != step.end() && segment->shownLength == 0) {
            ++segment;
        }
    }
    const qsizetype offset =
        std::clamp<qsizetype>(position - segment->shownStart, 0, segment->shownLength);
    if (segment->characterwise) {
        // A kept run always has equal shown and stored lengths, since keep() shows exactly the
        // stored characters it passes.
        return segment->storedStart + std::min(offset, segment->storedLength);
    }
    if (offset == 0) {
        return segment->storedStart;
    }
    if (offset == segment->shownLength) {
        return segment->storedStart + segment->storedLength;
    }
    // For a replace of the one stored character at 5 by the eight shown characters of "<U+202E>"
    // starting at shown 5, position 7 maps to 5 as a start and to 6 as an end, so the unit is
    // taken whole.
    return segment->storedStart + (atEnd ? segment->storedLength : 0);
}

qsizetype ShownText::map(qsizetype position, bool atEnd) const {
    position = std::clamp<qsizetype>(position, 0, shown_.size());
    // Steps run in reverse because each step's stored side is the previous step's shown side. With
    // no steps, the clamped position is returned as it is.
    for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
        position = mapped(*step, position, atEnd);
    }
    return std::clamp<qsizetype>(position, 0, stored_.size());
}

qsizetype ShownText::storedStart(qsizetype position) const {
    return map(position, false);
}

qsizetype ShownText::storedEnd(qsizetype position) const {
    return map(position, true);
}

QString ShownText::storedText(qsizetype start, qsizetype end) const {
    if (start == end) {
        return {};
    }
    const qsizetype from = storedStart(std::min(start, end));
    const qsizetype to = storedEnd(std::max(start, end));
    // A range lying wholly in added text maps both ends to the same stored position, for example 4
    // for an add() made at stored 4, and gives an empty string.
    return to > from ? stored_.mid(from, to - from) : QString();
}

ShownText ShownText::then(ShownText next) const {
    ShownText result;
    result.stored_ = stored_;
    result.shown_ = std::move(next.shown_);
    result.steps_ = steps_;
    // The steps of next go last so that map() undoes them first, turning next's positions into
    // this text's shown positions before this text's own steps apply.
    result.steps_.insert(result.steps_.end(), std::make_move_iterator(next.steps_.begin()),
                         std::make_move_iterator(next.steps_.end()));
    return result;
}

ShownText ShownText::writtenControls(const QString& stored) {
    Builder builder(stored);
    // Every direction control lies in the Basic Multilingual Plane: one UTF-16 unit each.
    for (qsizetype index = 0; index < stored.size(); ++index) {
        const char16_t character = stored[index].unicode();
        if (!isDirectionControl(character)) {
            continue;
        }
        // Passes the stored characters since the previous control unchanged; for adjacent controls
        // the length is zero and append() adds nothing.
        builder.keep(index - builder.storedPosition());
        // The hex code is uppercased and zero-padded to four digits, so U+202E becomes "<U+202E>":
        // one unit standing for one stored character.
        builder.replace(1, QStringLiteral("<U+%1>").arg(
                               QString::number(static_cast<uint>(character), 16).toUpper(), 4,
                               QLatin1Char('0')));
    }
    return std::move(builder).finish();
}

ShownText ShownText::documentLineEnds(const QString& stored) {
    Builder builder(stored);
    for (qsizetype index = 0; index < stored.size(); ++index) {
        const QChar character = stored[index];
        // The two marks a document keeps for frames are taken as line ends too.
        if (character != QLatin1Char('\r') && character != QChar::ParagraphSeparator &&
            character != QChar(0xFDD0) && character != QChar(0xFDD1)) {
            continue;
        }
        builder.keep(index - builder.storedPosition());
        // A CR directly followed by LF is replaced as one two-character unit, and the loop then
        // skips the LF; a lone LF is kept untouched. For "a\r\nb" the shown text is "a\nb", and
        // shown 2 maps back to stored 3.
        const bool pair = character == QLatin1Char('\r') && index + 1 < stored.size() &&
                          stored[index + 1] == QLatin1Char('\n');
        builder.replace(pair ? 2 : 1, u"\n");
        index += pair ? 1 : 0;
    }
    return std::move(builder).finish();
}

}  // namespace korvane
