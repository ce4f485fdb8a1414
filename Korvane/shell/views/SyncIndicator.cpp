#include "Korvane/shell/views/SyncIndicator.h"

#include <QHBoxLayout>

#include "Korvane/shell/SyncActivityText.h"

namespace korvane {

SyncIndicator::SyncIndicator(WindowModel& model, QWidget* parent)
    : QWidget(parent), model_(model), busy_(new QProgressBar(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setFixedSize(40, 8);
    busy_->setAccessibleName(tr("Sync activity"));
    layout->addWidget(busy_);
    // The item keeps its place in the toolbar while empty.
    setFixedWidth(56);
    connect(&model_, &WindowModel::isUploadDownloadActivityChanged, this, &SyncIndicator::present);
    connect(&model_, &WindowModel::totalHistoryCountChanged, this, &SyncIndicator::present);
    connect(&model_, &WindowModel::totalNotUploadedHistoryCountChanged, this,
            &SyncIndicator::present);
    present();
}

void SyncIndicator::present() {
    const bool active = model_.isUploadDownloadActivity();
    busy_->setVisible(active);
    const QString tip = active ? syncActivityToolTip(model_.totalHistoryCount(),
                                                     model_.totalNotUploadedHistoryCount())
                               : QString();
    busy_->setToolTip(tip);
    setToolTip(tip);
}

}  // namespace korvane
