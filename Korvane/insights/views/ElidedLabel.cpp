#include "Korvane/insights/views/ElidedLabel.h"

#include <QPainter>
#include <algorithm>

#include "Korvane/shared/LeftToRightText.h"
#include "Korvane/shared/OneLineText.h"

namespace korvane {

QString ElidedLabel::oneLine(const QString& text) {
    // Font metrics measure a line break as nothing while the label paints it as a space, and a
    // tab by a tab stop: the text is elided as it is painted, each of them one space.
    return oneLineText(text);
}

ElidedLabel::ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
    : QLabel(parent), mode_(mode) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setText(text);
}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(oneLine(text()), mode_, contentsRect().width());
}

void ElidedLabel::setLeftToRightText(bool leftToRight) {
    leftToRight_ = leftToRight;
    update();
}

QString ElidedLabel::paintedText() const {
    return leftToRight_ ? LeftToRightText::isolated(shownText()) : shownText();
}

QSize ElidedLabel::sizeHint() const {
    // QLabel measures every line of the text, but the label draws them all on one line: a
    // command of many lines would otherwise make its row as tall as all of them.
    const QFontMetrics metrics = fontMetrics();
    const QSize lines = metrics.boundingRect(QRect(), Qt::TextExpandTabs, text()).size();
    const QSize line = metrics.boundingRect(QRect(), Qt::TextSingleLine, oneLine(text())).size();
    return QLabel::sizeHint() - lines + line;
}

QSize ElidedLabel::minimumSizeHint() const {
    const QSize whole = sizeHint();
    const int few = fontMetrics().horizontalAdvance(QStringLiteral("mm…")) +
                    contentsMargins().left() + contentsMargins().right();
    return {std::min(whole.width(), few), whole.height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.setFont(font());
    painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine,
                     paintedText());
}

}  // namespace korvane
