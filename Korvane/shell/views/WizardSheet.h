#pragma once

#include <QDialog>
#include <QPushButton>

namespace korvane {

// The first-run sheet over a main window. It holds the onboarding wizard's place until the
// wizard exists, and closes only through its own button: Escape and the title bar's close do
// nothing.
class WizardSheet : public QDialog {
    Q_OBJECT

  public:
    explicit WizardSheet(QWidget* parent = nullptr);

    QPushButton* closeButton() const { return close_; }

  public slots:
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QPushButton* close_;
};

}  // namespace korvane
