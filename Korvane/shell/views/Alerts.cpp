#include "Korvane/shell/views/Alerts.h"

#include <QAbstractButton>
#include <QPushButton>

namespace korvane::alerts {

namespace {
constexpr const char* choiceProperty = "choice";
}

std::unique_ptr<QMessageBox> errorAlert(const ApplicationError& error, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::Warning);
    const QString description = QString::fromUtf8(error.what());
    box->setWindowTitle(description);
    box->setText(description);
    box->setStandardButtons(QMessageBox::Ok);
    return box;
}

std::unique_ptr<QMessageBox> confirmation(const SidebarModel::Confirmation& confirmation,
                                          QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(confirmation.title);
    box->setText(confirmation.title);
    box->setInformativeText(confirmation.message);
    for (const auto& [label, choice] : confirmation.destructiveButtons) {
        QPushButton* button = box->addButton(label, QMessageBox::DestructiveRole);
        button->setProperty(choiceProperty, static_cast<int>(choice));
    }
    box->setDefaultButton(box->addButton(QMessageBox::Cancel));
    return box;
}

std::optional<SidebarModel::Choice> chosen(const QMessageBox& box) {
    const QAbstractButton* clicked = box.clickedButton();
    if (clicked == nullptr || !clicked->property(choiceProperty).isValid()) {
        return std::nullopt;
    }
    return static_cast<SidebarModel::Choice>(clicked->property(choiceProperty).toInt());
}

}  // namespace korvane::alerts
