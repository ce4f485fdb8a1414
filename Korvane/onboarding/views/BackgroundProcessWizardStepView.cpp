/*
 * Builds the background-process page: the application icon, a checkbox kept in step with the
 * model's background-process flag, and a note under it. Two equal stretches around them keep the
 * group centred vertically.
 */
#include "Korvane/onboarding/views/BackgroundProcessWizardStepView.h"

#include <QVBoxLayout>

#include "Korvane/onboarding/views/WizardPieces.h"

namespace korvane {

BackgroundProcessWizardStepView::BackgroundProcessWizardStepView(WizardViewModel& model,
                                                                 QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(48, 0, 48, 0);
    layout->setSpacing(30);
    layout->addStretch(1);
    layout->addWidget(wizard::applicationIcon(this), 0, Qt::AlignHCenter);
    //: The switch on the wizard's background-process page
    switch_ = new QCheckBox(tr("Enable background process"), this);
    // The accessible name is the translated label, so assistive tools read the same words as the
    // screen.
    switch_->setAccessibleName(switch_->text());
    switch_->setChecked(model.enableBackgroundProcess());
    layout->addWidget(switch_, 0, Qt::AlignHCenter);
    auto* note = wizard::centredText(tr("Korvane needs to run a background process to "
                                        "synchronize history with your sync store. It sends "
                                        "nothing until a store is named in cloud.json: see "
                                        "“Setting up sync” in Help ▸ Help."),
                                     12, QFont::Normal, true, this);
    layout->addWidget(note);
    layout->addStretch(1);

    // The two connections bind the box and the model both ways. They do not loop:
    // QCheckBox::setChecked emits toggled only when the state actually changes, and the box
    // already holds the value by the time the model reports it.
    connect(switch_, &QCheckBox::toggled, &model, &WizardViewModel::setEnableBackgroundProcess);
    connect(&model, &WizardViewModel::enableBackgroundProcessChanged, switch_,
            [this, &model] { switch_->setChecked(model.enableBackgroundProcess()); });
}

}  // namespace korvane
