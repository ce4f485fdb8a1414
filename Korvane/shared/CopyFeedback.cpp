#include "Korvane/shared/CopyFeedback.h"

#include <QTextBoundaryFinder>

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
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int clusters = 0;
    while (finder.toNextBoundary() >= 0) {
        if (++clusters == limit) {
            return text.left(finder.position());
        }
    }
    return text;
}

}  // namespace korvane
