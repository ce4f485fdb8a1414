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

namespace korvane {
namespace {

// How far back from a piece's end a space is looked for: a piece that ends after a space ends
// its last line where wrapping between words could have ended it.
constexpr qsizetype spaceSearch = 256;

bool breaksTheLine(QChar character) {
    return character == QLatin1Char('\n') || character == QChar::LineSeparator ||
           character == QChar::ParagraphSeparator;
}

// Where the piece of `text` that starts at `start` ends, the line going on past
// `start + pieceLength`: after the last space near the end, else at the end, never inside a
// surrogate pair or before a combining mark.
qsizetype pieceEnd(const QString& text, qsizetype start, qsizetype pieceLength) {
    const qsizetype limit = start + pieceLength;
    for (qsizetype at = limit; at > limit - spaceSearch; --at) {
        if (text[at - 1] == QLatin1Char(' ') || text[at - 1] == QLatin1Char('\t')) {
            return at;
        }
    }
    qsizetype end = limit;
    while (end > start + 1 &&
           (text[end].isLowSurrogate() || text[end].category() == QChar::Mark_NonSpacing ||
            text[end].category() == QChar::Mark_Enclosing ||
            text[end].category() == QChar::Mark_SpacingCombining)) {
        --end;
    }
    return end;
}

// `text` with a line break between pieces of any line longer than `pieceLength`; `breaks` gets
// the positions of those breaks in the result.
QString inPieces(const QString& text, qsizetype pieceLength, std::vector<qsizetype>& breaks) {
    breaks.clear();
    QString result;
    qsizetype lineStart = 0;
    qsizetype copied = 0;
    for (qsizetype at = 0; at <= text.size(); ++at) {
        if (at < text.size() && !breaksTheLine(text[at])) {
            continue;
        }
        qsizetype start = lineStart;
        while (at - start > pieceLength) {
            if (result.isEmpty()) {
                result.reserve(text.size() + text.size() / pieceLength + 1);
            }
            const qsizetype end = pieceEnd(text, start, pieceLength);
            result += QStringView(text).mid(copied, end - copied);
            breaks.push_back(result.size());
            result += QLatin1Char('\n');
            copied = end;
            start = end;
        }
        lineStart = at + 1;
    }
    if (breaks.empty()) {
        return text;
    }
    result += QStringView(text).mid(copied);
    return result;
}

}  // namespace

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
    fullText_ = text;
    shown_ = LeftToRightText::shownCommand(text);
    setPlainText(inPieces(shown_.text(), pieceLength, pieceBreaks_));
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
    const qreal width = textWidth(viewport()->width() + 2 * frameWidth());
    const qreal characterWidth = QFontMetricsF(document()->defaultFont()).averageCharWidth();
    if (width <= 1 || characterWidth <= 0) {
        return;
    }
    const int before = document()->lineCount();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.layout()->lineCount() == 0) {
            const qreal lines = std::ceil(block.length() * characterWidth / width);
            block.setLineCount(static_cast<int>(std::clamp<qreal>(lines, 1, pieceLength)));
        }
    }
    if (document()->lineCount() != before) {
        QAbstractTextDocumentLayout* layout = document()->documentLayout();
        emit layout->documentSizeChanged(layout->documentSize());
    }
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
        return found->second;
    }
    if (measuredHeights_.size() >= 16) {
        measuredHeights_.clear();
    }
    const qreal available = textWidth(width);
    Lines lines = firstLines(available);
    if (lines.count > maximumLines_) {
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
    measuredHeights_.emplace(width, height);
    return height;
}

QSize CodeTextArea::sizeHint() const {
    const int width = QPlainTextEdit::sizeHint().width();
    return {width, heightForWidth(width)};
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
