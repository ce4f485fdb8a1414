/*
 * Builds a code block from a fixed-width text area and a copy button laid side by side. The area
 * shows the stored text with one final line break dropped, or the placeholder when the text is
 * empty. The button copies the stored text, and its icon changes while CopyFeedback reports the
 * text as copied. The rounded background is painted by the widget itself.
 */
#include "Korvane/shared/views/SourceCodeTextView.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>

#include "Korvane/shared/views/Icons.h"

namespace korvane {

SourceCodeTextView::SourceCodeTextView(const QString& text, const std::optional<QString>& emptyText,
                                       Clock& clock, QWidget* parent)
    : QWidget(parent),
      text_(text),
      emptyText_(emptyText),
      feedback_(clock),
      area_(new CodeTextArea(this)),
      button_(new QToolButton(this)) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setWeight(QFont::DemiBold);
    area_->setFont(font);

    const QString copyTitle = tr("Copy to Clipboard");
    button_->setAutoRaise(true);
    button_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button_->setIcon(icons::copy());
    button_->setIconSize(QSize(14, 14));
    button_->setToolTip(copyTitle);
    button_->setAccessibleName(copyTitle);
    // This runs after the initializer list has made area_ and button_, because showText uses both.
    showText();
    connect(button_, &QToolButton::clicked, this, &SourceCodeTextView::copyAll);
    connect(&feedback_, &CopyFeedback::copiedChanged, this, &SourceCodeTextView::showCopied);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(11, 11, 11, 11);
    layout->setSpacing(5);
    layout->addWidget(area_, 1, Qt::AlignTop);
    layout->addWidget(button_, 0, Qt::AlignTop);
}

void SourceCodeTextView::setMaximumLines(int lines) {
    area_->setMaximumLines(lines);
}

void SourceCodeTextView::setText(const QString& text) {
    // An equal text returns early, so the area, palette and description are not set again.
    if (text != text_) {
        text_ = text;
        showText();
    }
}

void SourceCodeTextView::showText() {
    const bool empty = text_.isEmpty();
    // Never rich text: a stored "<img …>" appears as written. A block copied with its final
    // line break shows no empty line for it.
    const qsizetype finalBreak = text_.endsWith(QLatin1String("\r\n")) ? 2
                                 : text_.endsWith('\n')                ? 1
                                                                       : 0;
    // Only one break is dropped, and chopped(0) keeps the whole text: "a\n\n" shows "a" and one
    // empty line.
    area_->showText(empty && emptyText_ ? *emptyText_ : text_.chopped(finalBreak));
    QPalette palette = area_->palette();
    QColor color = this->palette().color(QPalette::WindowText);
    // The placeholder is dimmer (0.6 alpha) than code (0.8), both taken from the window's text
    // colour. The transparent base lets the rounded background show through.
    color.setAlphaF(empty ? 0.6f : 0.8f);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::Base, Qt::transparent);
    area_->setPalette(palette);
    // The hint is made from the stored text, never from the placeholder.
    button_->setAccessibleDescription(codeBlockHint(text_));
}

void SourceCodeTextView::copyAll() {
    // The whole text, also when empty; the placeholder is never copied.
    QGuiApplication::clipboard()->setText(text_);
    feedback_.copiedNow();
}

void SourceCodeTextView::showCopied(bool copied) {
    button_->setIcon(copied ? icons::checkmark() : icons::copy());
}

void SourceCodeTextView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Gray at 10% opacity with a 5-pixel radius, filling the whole widget, its 11-pixel margins
    // included.
    QColor grey(Qt::gray);
    grey.setAlphaF(0.1f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(grey);
    painter.drawRoundedRect(QRectF(rect()), 5, 5);
}

}  // namespace korvane
