#include "Korvane/onboarding/views/FinishWizardStepView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Korvane/onboarding/views/WizardPieces.h"

namespace korvane {

FinishWizardStepView::FinishWizardStepView(WizardViewModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(30);
    layout->addStretch(1);
    layout->addWidget(wizard::applicationIcon(this), 0, Qt::AlignHCenter);

    // The busy indicator with its label under it.
    auto* working = new QVBoxLayout;
    working->setSpacing(8);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedWidth(200);
    working->addWidget(progress_, 0, Qt::AlignHCenter);
    progressLabel_ = wizard::centredText({}, 13, QFont::Normal, false, this);
    working->addWidget(progressLabel_);
    layout->addLayout(working);

    // Our own text with the product name in bold, not text from the history.
    //: The wizard's last page once everything is set up
    ready_ = new QLabel(tr("<b>Korvane</b><br>is ready"), this);
    ready_->setTextFormat(Qt::RichText);
    ready_->setAlignment(Qt::AlignCenter);
    QFont large = ready_->font();
    large.setPixelSize(48);
    ready_->setFont(large);
    ready_->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(ready_);
    celebration_ =
        wizard::centredText(QStringLiteral("🥳🎈🎉"), 32, QFont::Normal, false, this);
    layout->addWidget(celebration_);
    approval_ = new LoginItemApprovalNotice(this);
    // At most 480 wide; the text is long enough to take all of it. Centred by stretches beside
    // it, not by an alignment: a column asks an aligned item for its height at the column's
    // whole width, where the text takes fewer lines than at 480, and the notice, which comes
    // after the page was laid out, would be cut to that height.
    approval_->setFixedWidth(480);
    auto* approvalRow = new QHBoxLayout;
    approvalRow->addStretch(1);
    approvalRow->addWidget(approval_);
    approvalRow->addStretch(1);
    layout->addLayout(approvalRow);
    layout->addStretch(1);

    connect(approval_->button(), &QPushButton::clicked, &model_,
            &WizardViewModel::allowInBackground);
    for (const auto signal : {&WizardViewModel::progressTitleChanged,
                              &WizardViewModel::loginItemRequiresApprovalChanged,
                              &WizardViewModel::enableBackgroundProcessChanged}) {
        connect(&model_, signal, this, &FinishWizardStepView::showModel);
    }
    showModel();
}

void FinishWizardStepView::showModel() {
    const bool working = model_.progressTitle().has_value();
    progress_->setVisible(working);
    progressLabel_->setVisible(working);
    progressLabel_->setText(model_.progressTitle().value_or(QString()));
    progress_->setAccessibleName(progressLabel_->text());
    ready_->setVisible(!working);
    celebration_->setVisible(!working);
    approval_->setVisible(model_.showsApprovalNotice());
}

}  // namespace korvane
