#pragma once

#include <QMessageBox>
#include <QString>
#include <memory>

namespace korvane {

// The confirmation of a deletion from a sheet: window-modal, plain text, the question as
// title and text, the message below it, "Delete" and Cancel, with Cancel the default and the
// answer to Escape.
std::unique_ptr<QMessageBox> deletionConfirmation(const QString& question, const QString& message,
                                                  QWidget* parent);

// Whether the confirmation was closed with "Delete".
bool confirmedDeletion(const QMessageBox& box);

}  // namespace korvane
