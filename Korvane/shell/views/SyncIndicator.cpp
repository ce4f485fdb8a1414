#include "Korvane/shell/views/SyncIndicator.h"

#include <QHBoxLayout>
#include <algorithm>

#include "Korvane/insights/views/ElidedLabel.h"
#include "Korvane/shared/views/PlainToolTipWidget.h"
#include "Korvane/shell/SyncActivityText.h"
#include "Korvane/shell/SyncStoreFile.h"
#include "KorvaneKit/platform/Paths.h"

namespace korvane {

SyncIndicator::SyncIndicator(WindowModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      busy_(new QProgressBar(this)),
      notSetUp_(new ElidedLabel(tr("Sync is not set up"), Qt::ElideRight, this)),
      stopped_(new ElidedLabel(tr("Sync has stopped"), Qt::ElideRight, this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setFixedSize(40, 8);
    busy_->setAccessibleName(tr("Sync activity"));
    layout->addWidget(busy_);
    QFont small = notSetUp_->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    for (QLabel* notice : {notSetUp_, stopped_}) {
        notice->setFont(small);
        notice->setForegroundRole(QPalette::PlaceholderText);
        // Squeezed by a toolbar narrower than every item's least, a notice is shortened with
        // "…" (its tooltip says it whole); the bar keeps its place at the leading edge whatever
        // room the item gets.
        notice->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    notSetUp_->setToolTip(
        tr("Sync is switched on, but no store is named yet, so nothing is sent. Name one in %1 "
           "as “Setting up sync” in Help ▸ Help shows.")
            .arg(QString::fromStdString(abbreviatingUserHome(syncStoreFile().string()))));
    layout->addWidget(notSetUp_, 1);
    layout->addWidget(stopped_, 1);
    layout->addStretch(0);
    setMinimumWidth(emptyWidth);
    connect(&model_, &WindowModel::isUploadDownloadActivityChanged, this, &SyncIndicator::present);
    connect(&model_, &WindowModel::isSyncNotSetUpChanged, this, &SyncIndicator::present);
    connect(&model_, &WindowModel::syncStoppedChanged, this, &SyncIndicator::present);
    connect(&model_, &WindowModel::totalHistoryCountChanged, this, &SyncIndicator::present);
    connect(&model_, &WindowModel::totalNotUploadedHistoryCountChanged, this,
            &SyncIndicator::present);
    present();
}

void SyncIndicator::present() {
    const bool active = model_.isUploadDownloadActivity();
    busy_->setVisible(active);
    notSetUp_->setVisible(model_.isSyncNotSetUp());
    // The model never holds both states at once; not set up says the more basic thing.
    stopped_->setVisible(model_.isSyncStopped() && !model_.isSyncNotSetUp());
    // The agent's reason names files, whose names may look like markup.
    setPlainToolTip(*stopped_,
                    syncStoppedToolTip(model_.syncStoppedReason(), model_.isAgentTurnedOff()));
    const QString tip = active ? syncActivityToolTip(model_.totalHistoryCount(),
                                                     model_.totalNotUploadedHistoryCount())
                               : QString();
    busy_->setToolTip(tip);
    setToolTip(model_.isSyncNotSetUp()       ? notSetUp_->toolTip()
               : stopped_->isVisibleTo(this) ? stopped_->toolTip()
                                             : tip);
    // A crowded toolbar takes the same share from each of its items: asking for the whole
    // notice as its least makes History's filter chips, which shorten their titles, give way
    // before the notice loses a letter.
    layout()->invalidate();
    setMinimumWidth(notSetUp_->isVisibleTo(this) || stopped_->isVisibleTo(this)
                        ? std::max(emptyWidth, layout()->sizeHint().width())
                        : emptyWidth);
}

}  // namespace korvane
