#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace korvane {

// A warning inside a form: an orange warning icon and its text, and below them the button
// that resolves the condition, stacked on the leading edge with 8 points between them.
class WarningNotice : public QWidget {
    Q_OBJECT

  public:
    // Texts already translated; `text` is shown as plain text.
    WarningNotice(const QString& text, const QString& buttonTitle, QWidget* parent = nullptr);

    QLabel* textLabel() const { return text_; }
    QPushButton* button() const { return button_; }

  private:
    QLabel* text_;
    QPushButton* button_;
};

// The agent's autostart entry is turned off in the desktop's startup settings: the warning
// and "Allow in Background", which turns it on again (the desktops share no settings page to
// send the user to).
class LoginItemApprovalNotice : public WarningNotice {
    Q_OBJECT

  public:
    explicit LoginItemApprovalNotice(QWidget* parent = nullptr);
};

}  // namespace korvane
