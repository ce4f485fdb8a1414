/*
 * Builds the form warning: an orange-tinted warning sign beside word-wrapped plain text, with the
 * resolving button below it on the left. The login-item notice is that warning with fixed
 * translated texts. The sign is drawn per notice at the widget style's small-icon size.
 */
#include "Korvane/preferences/views/WarningNotice.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QVBoxLayout>

namespace korvane {

namespace {

// The theme's warning sign, tinted orange as every warning in the forms is.
QPixmap orangeWarning(const QWidget& widget) {
    const int size = widget.style()->pixelMetric(QStyle::PM_SmallIconSize);
    QPixmap icon = QIcon::fromTheme("dialog-warning",
                                    widget.style()->standardIcon(QStyle::SP_MessageBoxWarning))
                       .pixmap(size, size);
    // SourceIn keeps each pixel's alpha and takes the fill's colour, so the sign's shape stays and
    // only its colours become orange.
    QPainter painter(&icon);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(icon.rect(), QColor(0xf0, 0x8a, 0x00));
    return icon;
}

}  // namespace

WarningNotice::WarningNotice(const QString& text, const QString& buttonTitle, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* icon = new QLabel(this);
    icon->setPixmap(orangeWarning(*this));
    // Top alignment keeps the sign beside the first line when the text wraps over several.
    icon->setAlignment(Qt::AlignTop);
    row->addWidget(icon, 0, Qt::AlignTop);
    text_ = new QLabel(text, this);
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    // Stretch 1 gives the text all the row's spare width, so it wraps at the row's edge.
    row->addWidget(text_, 1);
    layout->addLayout(row);
    button_ = new QPushButton(buttonTitle, this);
    button_->setAccessibleName(buttonTitle);
    layout->addWidget(button_, 0, Qt::AlignLeft);
    // The notice is named by its warning text, so assistive tools announce the warning itself.
    setAccessibleName(text);
}

LoginItemApprovalNotice::LoginItemApprovalNotice(QWidget* parent)
    : WarningNotice(tr("Korvane is not allowed to run in the background (it is turned off in "
                       "your desktop's Startup Applications), so it cannot sync."),
                    tr("Allow in Background"), parent) {}

}  // namespace korvane
