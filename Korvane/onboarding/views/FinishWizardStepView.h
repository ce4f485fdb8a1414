#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include "Korvane/onboarding/WizardViewModel.h"
#include "Korvane/preferences/views/WarningNotice.h"

namespace korvane {

// The wizard's finish page: a busy indicator labelled with the finishing sequence's phase,
// then the ready texts and, when sync waits for the desktop's approval, the approval notice.
class FinishWizardStepView : public QWidget {
    Q_OBJECT

  public:
    explicit FinishWizardStepView(WizardViewModel& model, QWidget* parent = nullptr);

    QProgressBar* progress() const { return progress_; }
    QLabel* progressLabel() const { return progressLabel_; }
    QLabel* readyText() const { return ready_; }
    LoginItemApprovalNotice* approvalNotice() const { return approval_; }

  private:
    void showModel();

    WizardViewModel& model_;
    QProgressBar* progress_;
    QLabel* progressLabel_;
    QLabel* ready_;
    QLabel* celebration_;
    LoginItemApprovalNotice* approval_;
};

}  // namespace korvane
