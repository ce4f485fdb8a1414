#include "Korvane/shared/views/CodeTextArea.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace korvane {

CodeTextArea::CodeTextArea(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::StrongFocus);
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
    setUndoRedoEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The block around gives the padding; the text starts at its edge.
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CodeTextArea::showText(const QString& text) {
    setPlainText(text);
    forgetHeight();
}

void CodeTextArea::setMaximumLines(int lines) {
    maximumLines_ = std::max(1, lines);
    forgetHeight();
}

void CodeTextArea::forgetHeight() {
    measuredWidth_ = -1;
    updateGeometry();
}

void CodeTextArea::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        forgetHeight();
    }
}

int CodeTextArea::textHeight(qreal textWidth) const {
    const QTextOption option = document()->defaultTextOption();
    const QFont& shown = document()->defaultFont();
    qreal height = 0;
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid() && lines < maximumLines_;
         block = block.next()) {
        // As the editor lays out each block, leading included.
        QTextLayout layout(block.text(), shown);
        layout.setTextOption(option);
        layout.beginLayout();
        while (lines < maximumLines_) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLeadingIncluded(true);
            line.setLineWidth(textWidth);
            height += line.height();
            ++lines;
        }
        layout.endLayout();
    }
    return static_cast<int>(std::ceil(height));
}

int CodeTextArea::heightForWidth(int width) const {
    if (width != measuredWidth_) {
        const qreal margin = document()->documentMargin();
        const qreal textWidth = std::max<qreal>(1, width - 2 * frameWidth() - 2 * margin);
        // One pixel more than the lines: the editor scrolls once its lines fill the viewport
        // to the last pixel.
        measuredHeight_ =
            textHeight(textWidth) + 2 * frameWidth() + static_cast<int>(std::ceil(2 * margin)) + 1;
        measuredWidth_ = width;
    }
    return measuredHeight_;
}

QSize CodeTextArea::sizeHint() const {
    const int width = QPlainTextEdit::sizeHint().width();
    return {width, heightForWidth(width)};
}

QSize CodeTextArea::minimumSizeHint() const {
    const QFontMetrics metrics(document()->defaultFont());
    return {metrics.averageCharWidth() * 8, metrics.lineSpacing() + 2 * frameWidth() + 1};
}

}  // namespace korvane
