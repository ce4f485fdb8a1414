#pragma once

#include <QDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <optional>

#include "Korvane/onboarding/WizardViewModel.h"
#include "Korvane/onboarding/views/BackgroundProcessWizardStepView.h"
#include "Korvane/onboarding/views/FinishWizardStepView.h"
#include "Korvane/onboarding/views/HelloWizardStepView.h"
#include "Korvane/preferences/views/ConfigureShellView.h"

namespace korvane {

// The first-run wizard: a window-modal sheet of 800 × 600 over a main window, with the
// welcome, shell-setup, background-process and finish pages and a row of "Back" and
// "Next"/"Done" below them ("Next"/"Done" is the default button). Only "Done" closes it;
// Escape and the title bar's close do nothing. At most one exists in a process at a time.
class WizardView : public QDialog {
    Q_OBJECT

  public:
    static constexpr QSize fixedSize{800, 600};

    struct Options {
        // The agent's login item, its clock and the legacy notebooks' source (see
        // WizardViewModel::Options).
        WizardViewModel::Options model;
        // Off in tests and pictures: every page shows its end state at once.
        bool animated = true;
        // The shell the setup page starts on; detectDefaultShell() when absent.
        std::optional<Shell> shell;
        // The tool's folder; the setup page's own when empty.
        ConfigureShellView::ToolDirectory toolDirectory;
    };

    WizardView(ServiceThread& dataService, ApplicationNotebooks& notebooks, Options options,
               QWidget* parent = nullptr);
    ~WizardView() override;

    // Whether a wizard exists in this process now.
    static bool isOpen();

    WizardViewModel& model() { return model_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* forwardButton() const { return forward_; }
    QStackedWidget* pages() const { return pages_; }
    HelloWizardStepView* helloPage() const { return hello_; }
    ConfigureShellView* shellPage() const { return shell_; }
    BackgroundProcessWizardStepView* backgroundPage() const { return background_; }
    FinishWizardStepView* finishPage() const { return finish_; }

  public slots:
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void showModel();

    WizardViewModel model_;
    QStackedWidget* pages_;
    HelloWizardStepView* hello_;
    ConfigureShellView* shell_;
    BackgroundProcessWizardStepView* background_;
    FinishWizardStepView* finish_;
    QPushButton* back_;
    QPushButton* forward_;
};

}  // namespace korvane
