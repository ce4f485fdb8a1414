/*
 * Creates a warning message box that asks to confirm a deletion, and later reads which button
 * closed it. The two functions are linked by a dynamic property set on the Delete button. The
 * caller shows the returned box, then passes it to confirmedDeletion.
 */
#include "Korvane/preferences/views/DeletionConfirmation.h"

#include <QCoreApplication>
#include <QPushButton>

namespace korvane {

namespace {
// Marks the Delete button, so the answer is found without comparing translated button texts.
constexpr const char* deleteProperty = "deletes";
}  // namespace

std::unique_ptr<QMessageBox> deletionConfirmation(const QString& question, const QString& message,
                                                  QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(question);
    box->setText(question);
    box->setInformativeText(message);
    QPushButton* remove =
        box->addButton(QCoreApplication::translate("korvane::DeletionConfirmation", "Delete"),
                       QMessageBox::DestructiveRole);
    remove->setProperty(deleteProperty, true);
    remove->setAccessibleName(remove->text());
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    cancel->setAccessibleName(cancel->text());
    // With Cancel as both the default and the escape button, neither Enter nor Escape deletes.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    return box;
}

bool confirmedDeletion(const QMessageBox& box) {
    const QAbstractButton* clicked = box.clickedButton();
    return clicked != nullptr && clicked->property(deleteProperty).toBool();
}

}  // namespace korvane
