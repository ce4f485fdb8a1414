#pragma once

#include <QLabel>
#include <QWidget>

namespace korvane {

// The wizard's welcome page: the icon and the product name fade in at half speed, and the
// greeting follows 0.2 s later. Without animation it shows its end state at once.
class HelloWizardStepView : public QWidget {
    Q_OBJECT

  public:
    // The fade of the icon and the name: the default 0.35 s at half speed.
    static constexpr int fadeMilliseconds = 700;
    static constexpr int greetingDelayMilliseconds = 200;
    static constexpr int greetingFadeMilliseconds = 350;

    explicit HelloWizardStepView(bool animated, QWidget* parent = nullptr);

    QLabel* greeting() const { return greeting_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void fadeIn(QWidget* widget, int duration);

    bool animated_;
    bool shown_ = false;
    QLabel* icon_;
    QLabel* name_;
    QLabel* wave_;
    QLabel* greeting_;
};

}  // namespace korvane
