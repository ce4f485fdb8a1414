#include "Korvane/shared/CopyFeedback.h"

#include <QTextBoundaryFinder>

#include "Korvane/shared/TextBeginning.h"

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
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, beginning.text);
    int clusters = 0;
    while (finder.toNextBoundary() >= 0) {
        if (++clusters == limit) {
            return beginning.text.left(finder.position());
        }
    }
    return beginning.text;
}

}  // namespace korvane
