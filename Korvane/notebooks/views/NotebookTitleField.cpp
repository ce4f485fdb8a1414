/*
 * A line edit for a notebook's title that, while unfocused, paints its text passed through
 * oneLineText() and cut off with an ellipsis to fit, and offers the whole text as a tooltip.
 * shownText() is the shared measure: paintEvent() and showToolTip() compare it with text() to
 * decide whether the text is shortened. The tooltip is updated on every text change and resize.
 */
#include "Korvane/notebooks/views/NotebookTitleField.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include "Korvane/shared/OneLineText.h"
#include "Korvane/shared/views/PlainToolTipWidget.h"

namespace korvane {

namespace {

// Where the line edit draws its text.
QRect textArea(const QLineEdit& field) {
    QStyleOptionFrame option;
    option.initFrom(&field);
    option.rect = field.contentsRect();
    option.lineWidth = 0;
    option.midLineWidth = 0;
    option.features = QStyleOptionFrame::None;
    // With the small inner margin the line edit keeps around its text.
    return field.style()
        ->subElementRect(QStyle::SE_LineEditContents, &option, &field)
        .marginsRemoved(field.textMargins())
        .adjusted(2, 0, -2, 0);
}

}  // namespace

NotebookTitleField::NotebookTitleField(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, &NotebookTitleField::showToolTip);
}

QString NotebookTitleField::shownText() const {
    return fontMetrics().elidedText(oneLineText(text()), Qt::ElideRight, textArea(*this).width());
}

void NotebookTitleField::paintEvent(QPaintEvent* event) {
    const QString shown = shownText();
    // While focused, or when the text needs no change to fit, the normal line edit draws it, so
    // the caret and selection work.
    if (hasFocus() || shown == text()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    painter.setFont(font());
    painter.drawText(textArea(*this), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void NotebookTitleField::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    showToolTip();
}

void NotebookTitleField::showToolTip() {
    // The whole name where it is shortened.
    setPlainToolTip(*this, shownText() == text() ? QString() : oneLineText(text()));
}

}  // namespace korvane
