#include "Korvane/shared/views/CodeTextArea.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "Korvane/shared/TextBeginning.h"
#include "Korvane/shared/views/CappedLayout.h"

namespace korvane {
namespace {

const QString ellipsis(QChar(0x2026));

// At most `lines` lines of `text` (line breaks as line separators) at `width`, one under the
// other as the editor stacks them.
std::shared_ptr<QTextLayout> stackedLines(const QString& text, const QFont& font,
                                          const QTextOption& option, qreal width, int lines) {
    auto layout = std::make_shared<QTextLayout>(text, font);
    layout->setTextOption(option);
    layout->beginLayout();
    qreal y = 0;
    for (int made = 0; made < lines; ++made) {
        QTextLine line = layout->createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

qreal heightOf(const QTextLayout& layout) {
    qreal height = 0;
    for (int index = 0; index < layout.lineCount(); ++index) {
        height += layout.lineAt(index).height();
    }
    return height;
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
    prepareText();
    if (isCapped()) {
        showCappedText();
    } else {
        setPlainText(visible_.text());
    }
    forgetHeight();
}

void CodeTextArea::prepareText() {
    if (!isCapped()) {
        visible_ = VisibleText(fullText_);
        laidOutText_.clear();
        goesOn_ = false;
        return;
    }
    const TextBeginning beginning =
        TextBeginning::of(fullText_, TextBeginning::charactersFor(maximumLines_));
    visible_ = VisibleText(beginning.text);
    laidOutText_ = withLineSeparators(visible_.text());
    goesOn_ = beginning.goesOn;
    cappedByWidth_.clear();
}

void CodeTextArea::setMaximumLines(int lines) {
    maximumLines_ = std::max(1, lines);
    prepareText();
    // Wrapped anywhere, a beginning of the text breaks its lines where the whole text does.
    setWordWrapMode(QTextOption::WrapAnywhere);
    // Every shown line fits: a scroll bar would only narrow the lines it was made for.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    showCappedText();
    forgetHeight();
}

void CodeTextArea::forgetHeight() {
    measuredHeights_.clear();
    updateGeometry();
}

void CodeTextArea::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        cappedByWidth_.clear();
        if (isCapped()) {
            showCappedText();
        }
        forgetHeight();
    }
}

void CodeTextArea::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    if (isCapped()) {
        showCappedText();
    }
}

qreal CodeTextArea::textWidth(int width) const {
    const qreal margin = document()->documentMargin();
    return std::max<qreal>(1, width - 2 * frameWidth() - 2 * margin);
}

CodeTextArea::Capped CodeTextArea::capped(qreal textWidth) const {
    if (const auto found = cappedByWidth_.find(textWidth); found != cappedByWidth_.end()) {
        return found->second;
    }
    if (cappedByWidth_.size() >= 16) {
        cappedByWidth_.clear();
    }
    return cappedByWidth_.emplace(textWidth, cutToLines(textWidth)).first->second;
}

CodeTextArea::Capped CodeTextArea::cutToLines(qreal textWidth) const {
    const QTextOption option = document()->defaultTextOption();
    const QFont shown = document()->defaultFont();
    const auto layOut = [&](const QString& beginning, int lines) {
        return stackedLines(beginning, shown, option, textWidth, lines);
    };
    const QString& text = visible_.text();
    CappedLayout lines = cappedLayout(laidOutText_, maximumLines_, layOut, goesOn_);
    Capped result{text.left(lines.shownLength), lines.shownLength, lines.cut, 0};
    std::shared_ptr<QTextLayout> layout = lines.layout;
    if (lines.cut) {
        // The mark takes the room of the last character or two when the last line is full.
        for (int tries = 0; tries < 4 && !result.text.isEmpty(); ++tries) {
            auto marked = layOut(withLineSeparators(result.text + ellipsis), maximumLines_ + 1);
            if (marked->lineCount() <= maximumLines_) {
                layout = std::move(marked);
                break;
            }
            const bool pair = result.text.size() >= 2 && result.text.back().isLowSurrogate();
            result.text.chop(pair ? 2 : 1);
        }
        result.length = result.text.size();
        result.text += ellipsis;
    }
    result.height = heightOf(*layout);
    return result;
}

void CodeTextArea::showCappedText() {
    const Capped lines = capped(textWidth(viewport()->width() + 2 * frameWidth()));
    shownLength_ = lines.length;
    cut_ = lines.cut;
    if (lines.text != toPlainText()) {
        setPlainText(lines.text);
    }
}

int CodeTextArea::textHeight(qreal textWidth) const {
    if (isCapped()) {
        return static_cast<int>(std::ceil(capped(textWidth).height));
    }
    const QTextOption option = document()->defaultTextOption();
    const QFont& shown = document()->defaultFont();
    qreal height = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // As the editor lays out each block, leading included.
        QTextLayout layout(block.text(), shown);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLeadingIncluded(true);
            line.setLineWidth(textWidth);
            height += line.height();
        }
        layout.endLayout();
    }
    return static_cast<int>(std::ceil(height));
}

int CodeTextArea::heightForWidth(int width) const {
    if (const auto found = measuredHeights_.find(width); found != measuredHeights_.end()) {
        return found->second;
    }
    if (measuredHeights_.size() >= 16) {
        measuredHeights_.clear();
    }
    const qreal margin = document()->documentMargin();
    // One pixel more than the lines: the editor scrolls once its lines fill the viewport to the
    // last pixel.
    const int height = textHeight(textWidth(width)) + 2 * frameWidth() +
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
    const qsizetype start = cursor.selectionStart();
    const qsizetype end = cursor.selectionEnd();
    auto* data = std::make_unique<QMimeData>().release();
    if (isCapped() && cut_ && end > shownLength_) {
        // The "…" stands for the rest of the text, which only the full text holds.
        const qsizetype from =
            start > shownLength_ ? fullText_.size() : visible_.storedStart(start);
        data->setText(fullText_.mid(from));
        return data;
    }
    data->setText(visible_.storedText(start, end));
    return data;
}

}  // namespace korvane
