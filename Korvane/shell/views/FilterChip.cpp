#include "Korvane/shell/views/FilterChip.h"
#include "Korvane/shared/views/PlainToolTipWidget.h"

#include <QHBoxLayout>
#include <QLabel>

namespace korvane {

FilterChip::FilterChip(const QString& title, const QIcon& icon, QWidget* parent)
    : QFrame(parent), title_(new MiddleElidedLabel(1, this)), remove_(new QToolButton(this)) {
    setFrameShape(QFrame::StyledPanel);
    setMaximumWidth(maximumWidth);
    // A long title shrinks the chip, never the field beside it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 1, 1, 1);
    layout->setSpacing(3);
    if (!icon.isNull()) {
        auto* iconLabel = new QLabel(this);
        const int side = fontMetrics().height();
        iconLabel->setPixmap(icon.pixmap(side, side));
        layout->addWidget(iconLabel);
    }
    // Asks for its whole title (the chip's maximum cuts it), and shrinks to a few letters.
    title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    title_->setFullText(title);
    title_->setAccessibleName(title);
    layout->addWidget(title_, 1);
    remove_->setText(QStringLiteral("✕"));
    remove_->setAutoRaise(true);
    //: Accessible name of a filter chip's remove button; %1 is the chip's title
    remove_->setAccessibleName(tr("Remove %1").arg(title));
    setPlainToolTip(*remove_, remove_->accessibleName());
    layout->addWidget(remove_);
    connect(remove_, &QToolButton::clicked, this, &FilterChip::removeRequested);
}

}  // namespace korvane
