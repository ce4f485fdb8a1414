#pragma once

#include <QCheckBox>
#include <QWidget>

#include "Korvane/onboarding/WizardViewModel.h"

namespace korvane {

// The wizard's background-process page: the switch for the agent that syncs the history.
// The switch only changes the model; nothing is stored until the finish page.
class BackgroundProcessWizardStepView : public QWidget {
    Q_OBJECT

  public:
    explicit BackgroundProcessWizardStepView(WizardViewModel& model, QWidget* parent = nullptr);

    QCheckBox* backgroundSwitch() const { return switch_; }

  private:
    QCheckBox* switch_;
};

}  // namespace korvane
