#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <memory>

#include "Korvane/shell/SidebarModel.h"
#include "KorvaneKit/storage/ApplicationError.h"

namespace korvane::alerts {

// The window's error alert: window-modal, plain text (an error may quote stored text), the
// description as title and message, one "OK".
std::unique_ptr<QMessageBox> errorAlert(const ApplicationError& error, QWidget* parent);

// A sidebar confirmation: its destructive buttons, then Cancel (the default). Each destructive
// button carries its choice in the property "choice" (an int of SidebarModel::Choice).
std::unique_ptr<QMessageBox> confirmation(const SidebarModel::Confirmation& confirmation,
                                          QWidget* parent);

// The choice of the button that closed a confirmation, if it was a destructive one.
std::optional<SidebarModel::Choice> chosen(const QMessageBox& box);

// The warning shown when the program runs from a temporary place or a removable disk: "Quit"
// (the default) and "Continue Anyway". Application-modal.
std::unique_ptr<QMessageBox> locationWarning(QWidget* parent = nullptr);
// Whether the warning was closed with "Quit".
bool choseQuit(const QMessageBox& warning);

// The alert of a start that cannot go on: `reason` names what failed (the database file and
// the system's reason). Application-modal, one "Quit".
std::unique_ptr<QMessageBox> startupFailure(const QString& reason);

// The alert of a start that cannot become the running instance (the container cannot be
// written, say): "Korvane cannot start" over `reason`. Application-modal, one "Quit".
std::unique_ptr<QMessageBox> instanceFailure(const QString& reason);

// Asked at Quit when notebook changes could not be saved (`reason`, the store's message):
// "Quit Anyway" and "Cancel" (the default). Application-modal. choseQuit() tells the answer.
std::unique_ptr<QMessageBox> unsavedNotebooksWarning(const QString& reason,
                                                     QWidget* parent = nullptr);

// Asked at Quit when the exclude expression could not be stored: `text` (the failure's text
// the Preferences tab shows) over `reason`, "Quit Anyway" and "Cancel" (the default).
// Application-modal. choseQuit() tells the answer.
std::unique_ptr<QMessageBox> unsavedExpressionWarning(const QString& text, const QString& reason,
                                                      QWidget* parent = nullptr);

// Shown while Quit waits for its saves: `waits` says what each one waits for. "Quit Anyway"
// and "Cancel" (the default); leaving it up waits. Application-modal. choseQuit() tells the
// answer.
std::unique_ptr<QMessageBox> quitWaiting(const QStringList& waits, QWidget* parent = nullptr);
// Puts `waits` in a quitWaiting() box, once one of its saves has ended.
void showQuitWaits(QMessageBox& box, const QStringList& waits);

// The answer of Help ▸ Check for Updates…: the installed version and where updates come from.
std::unique_ptr<QMessageBox> updatesInformation(QWidget* parent);

}  // namespace korvane::alerts
