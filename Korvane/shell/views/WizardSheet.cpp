/*
 * Shows a window-modal welcome dialog whose only way out is its Close button. That button accepts
 * the dialog; reject is a no-op, and closeEvent lets a close through only after acceptance.
 */
#include "Korvane/shell/views/WizardSheet.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace korvane {

WizardSheet::WizardSheet(QWidget* parent) : QDialog(parent), close_(new QPushButton(this)) {
    // Blocks only the parent window, not the rest of the application.
    setWindowModality(Qt::WindowModal);
    //: Title of the first-run sheet
    setWindowTitle(tr("Welcome to Korvane"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(tr("Welcome to Korvane"), this);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text, 1);
    close_->setText(tr("Close"));
    close_->setDefault(true);
    layout->addWidget(close_, 0, Qt::AlignRight);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    resize(480, 320);
}

void WizardSheet::reject() {
    // Only the sheet's own actions close it.
}

void WizardSheet::closeEvent(QCloseEvent* event) {
    // Only after accept() has set the result does a close go through; any other close request is
    // ignored.
    if (result() == QDialog::Accepted) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
}

}  // namespace korvane
