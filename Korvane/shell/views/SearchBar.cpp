/*
 * Builds a search field from a magnifying glass, a frameless line edit and a clear button in one
 * row, and paints the rounded frame behind them itself. The clear button is hidden whenever the
 * edit is empty, and clicking it empties the edit.
 */
#include "Korvane/shell/views/SearchBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include "Korvane/shared/views/Icons.h"

namespace korvane {

namespace {
constexpr qreal cornerRadius = 7;
constexpr qreal borderWidth = 2;
constexpr int padding = 5;
}  // namespace

SearchBar::SearchBar(const QString& prompt, QWidget* parent)
    : QFrame(parent), edit_(new QLineEdit(this)), clear_(new QToolButton(this)) {
    auto* glass = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    glass->setObjectName("searchGlass");
    glass->setPixmap(icons::search().pixmap(iconSize, iconSize));
    edit_->setFrame(false);
    edit_->setPlaceholderText(prompt);
    edit_->setAccessibleName(tr("Search"));
    // The bar draws the background; the edit's own would hide the fill.
    edit_->setAttribute(Qt::WA_TranslucentBackground);
    edit_->setStyleSheet("QLineEdit { background: transparent; }");
    clear_->setIcon(
        QIcon::fromTheme("edit-clear", style()->standardIcon(QStyle::SP_LineEditClearButton)));
    clear_->setAutoRaise(true);
    clear_->setFocusPolicy(Qt::NoFocus);
    clear_->setAccessibleName(tr("Clear"));
    clear_->setToolTip(tr("Clear"));
    // Starts hidden; the textChanged connection below shows it once text appears.
    clear_->setVisible(false);
    auto* layout = new QHBoxLayout(this);
    // Five pixels on each side keep the glass, edit and button inside the two-pixel rounded
    // border.
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->addWidget(glass);
    layout->addWidget(edit_, 1);
    layout->addWidget(clear_);
    setMinimumWidth(minimumBarWidth);
    connect(edit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { clear_->setVisible(!text.isEmpty()); });
    // Emptying the edit emits textChanged, which hides the button again.
    connect(clear_, &QToolButton::clicked, edit_, &QLineEdit::clear);
}

void SearchBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the path, so the frame is inset by half its width to keep the whole
    // stroke inside the widget; a 300×40 bar gives a frame from (1,1) to (299,39).
    const QRectF frame = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2,
                                                 -borderWidth / 2);
    QPainterPath outline;
    outline.addRoundedRect(frame, cornerRadius, cornerRadius);
    // Filled before the stroke, so the border draws over the fill's edge.
    painter.fillPath(outline, palette().color(QPalette::Button));
    // The border always shows the focus colour, focused or not.
    painter.setPen(QPen(palette().color(QPalette::Highlight), borderWidth));
    painter.drawPath(outline);
}

}  // namespace korvane
