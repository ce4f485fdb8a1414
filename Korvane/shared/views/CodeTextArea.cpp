#include "Korvane/shared/views/CodeTextArea.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMimeData>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "Korvane/shared/LeftToRightText.h"
#include "Korvane/shared/views/GlyphKeepingLayout.h"
#include "Korvane/shared/views/LinePieces.h"

namespace korvane {

CodeTextArea::CodeTextArea(QWidget* parent) : QPlainTextEdit(parent) {
    GlyphKeepingLayout::install(*this);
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
    fullText_ = text;
    shown_ = LeftToRightText::shownCommand(text);
    setPlainText(line_pieces::inPieces(shown_.text(), pieceLength, pieceBreaks_));
    estimateLineCounts();
    forgetHeight();
}

void CodeTextArea::setMaximumLines(int lines) {
    maximumLines_ = std::max(1, lines);
    forgetHeight();
}

qsizetype CodeTextArea::shownPosition(qsizetype documentPosition) const {
    const auto before =
        std::lower_bound(pieceBreaks_.begin(), pieceBreaks_.end(), documentPosition);
    return documentPosition - (before - pieceBreaks_.begin());
}

void CodeTextArea::forgetHeight() {
    measuredHeights_.clear();
    updateGeometry();
}

void CodeTextArea::estimateLineCounts() {
    line_pieces::estimateLineCounts(*document(), textWidth(viewport()->width() + 2 * frameWidth()));
}

void CodeTextArea::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        estimateLineCounts();
        forgetHeight();
    }
}

void CodeTextArea::resizeEvent(QResizeEvent* event) {
    // A new width lays out afresh: every block counts one line until it is laid out again.
    QPlainTextEdit::resizeEvent(event);
    estimateLineCounts();
}

qreal CodeTextArea::textWidth(int width) const {
    const qreal margin = document()->documentMargin();
    return std::max<qreal>(1, width - 2 * frameWidth() - 2 * margin);
}

CodeTextArea::Lines CodeTextArea::firstLines(qreal textWidth) const {
    const QTextOption option = document()->defaultTextOption();
    const QFont& shown = document()->defaultFont();
    const int most = isCapped() ? maximumLines_ + 1 : std::numeric_limits<int>::max();
    Lines lines;
    for (QTextBlock block = document()->begin(); block.isValid() && lines.count < most;
         block = block.next()) {
        // As the editor lays out each block, leading included.
        QTextLayout layout(block.text(), shown);
        layout.setTextOption(option);
        layout.beginLayout();
        while (lines.count < most) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLeadingIncluded(true);
            line.setLineWidth(textWidth);
            if (lines.count < maximumLines_) {
                lines.height += line.height();
            }
            ++lines.count;
        }
        layout.endLayout();
    }
    return lines;
}

int CodeTextArea::heightForWidth(int width) const {
    if (const auto found = measuredHeights_.find(width); found != measuredHeights_.end()) {
        return found->second.height;
    }
    if (measuredHeights_.size() >= 16) {
        measuredHeights_.clear();
    }
    const qreal available = textWidth(width);
    // A text that goes on below the cap at some width goes on at every narrower one, where its
    // lines only break sooner: it needs no layout at the whole width to say so.
    const bool goesOnWider =
        std::any_of(measuredHeights_.lower_bound(width), measuredHeights_.end(),
                    [](const auto& measured) { return measured.second.goesOn; });
    Lines lines;
    if (!goesOnWider) {
        lines = firstLines(available);
    }
    const bool goesOn = goesOnWider || lines.count > maximumLines_;
    if (goesOn) {
        // The text goes on below: the scroll bar that reaches it takes its width from the
        // lines.
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        lines = firstLines(std::max<qreal>(1, available - bar));
    }
    const qreal margin = document()->documentMargin();
    // One pixel more than the lines: the editor scrolls once its lines fill the viewport to the
    // last pixel.
    const int height = static_cast<int>(std::ceil(lines.height)) + 2 * frameWidth() +
                       static_cast<int>(std::ceil(2 * margin)) + 1;
    measuredHeights_.emplace(width, Measured{height, goesOn});
    return height;
}

QSize CodeTextArea::sizeHint() const {
    const int width = QPlainTextEdit::sizeHint().width();
    // Once placed, the height wanted is the one at the width the area has, which its layout
    // measured already: another width would lay the first lines out once more, for nothing.
    const int measuredAt = testAttribute(Qt::WA_Resized) ? this->width() : width;
    return {width, heightForWidth(measuredAt)};
}

QSize CodeTextArea::minimumSizeHint() const {
    const QFontMetrics metrics(document()->defaultFont());
    return {metrics.averageCharWidth() * 8, metrics.lineSpacing() + 2 * frameWidth() + 1};
}

QMimeData* CodeTextArea::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    auto* data = std::make_unique<QMimeData>().release();
    data->setText(shown_.storedText(shownPosition(cursor.selectionStart()),
                                    shownPosition(cursor.selectionEnd())));
    return data;
}

}  // namespace korvane
