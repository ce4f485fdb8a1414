#include "Korvane/shared/CopyFeedback.h"

#include <vector>

#include "Korvane/shared/TextBeginning.h"
#include "KorvaneQtSupport/GraphemeBoundary.h"

namespace korvane {

CopyFeedback::CopyFeedback(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

void CopyFeedback::copiedNow() {
    if (copied_) {
        return;
    }
    copied_ = true;
    emit copiedChanged(true);
    clock_.schedule(duration, this, [this] {
        copied_ = false;
        emit copiedChanged(false);
    });
}

QString codeBlockHint(const QString& text) {
    constexpr int limit = 80;
    // A boundary finder reads every character it is given: only a beginning far longer than 80
    // clusters of any usual text, so that a command of a million characters costs what that
    // beginning costs.
    constexpr qsizetype searched = 4096;
    const TextBeginning beginning = TextBeginning::of(text, searched);
    const std::vector<qsizetype> boundaries = graphemeBoundaries(beginning.text);
    if (boundaries.size() > static_cast<size_t>(limit)) {
        return beginning.text.left(boundaries[static_cast<size_t>(limit)]);
    }
    return beginning.text;
}

}  // namespace korvane
