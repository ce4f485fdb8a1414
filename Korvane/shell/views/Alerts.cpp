/*
 * Builds the application's message boxes, each returned as a unique_ptr for the caller to own and
 * show. Buttons that stand for an answer carry a dynamic property, "choice" or "quits", so
 * chosen() and choseQuit() read the answer from clickedButton() without holding button pointers.
 * Every box uses plain text, so stored or system text is shown as it is rather than as markup. The
 * start-failure boxes have no parent; the rest take the caller's.
 */
#include "Korvane/shell/views/Alerts.h"

#include <QAbstractButton>
#include <QPushButton>

#include "KorvaneKit/Configuration.h"

namespace korvane::alerts {

namespace {
// Holds a SidebarModel::Choice as an int, since a QVariant property keeps the enum as a plain
// number.
constexpr const char* choiceProperty = "choice";
// Set to true on "Quit" and "Quit Anyway" only; every other button lacks it.
constexpr const char* quitProperty = "quits";

// The alert of a start that cannot go on.
std::unique_ptr<QMessageBox> failedStart(const QString& title, const QString& reason) {
    // No parent: application modality blocks every window while it is up.
    auto box = std::make_unique<QMessageBox>();
    box->setWindowModality(Qt::ApplicationModal);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::Critical);
    box->setWindowTitle("Korvane");
    box->setText(title);
    box->setInformativeText(reason);
    // addButton returns the new button, which becomes the default, so Return quits.
    box->setDefaultButton(box->addButton(QObject::tr("Quit"), QMessageBox::AcceptRole));
    return box;
}

// A question of Quit: application-modal, "Quit Anyway" (which choseQuit() recognises) and
// Cancel, the default.
std::unique_ptr<QMessageBox> quitQuestion(QMessageBox::Icon icon, const QString& text,
                                          const QString& informativeText, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowModality(Qt::ApplicationModal);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(icon);
    box->setWindowTitle("Korvane");
    box->setText(text);
    box->setInformativeText(informativeText);
    // With the property set, choseQuit() can tell this button from Cancel.
    QPushButton* quit = box->addButton(QObject::tr("Quit Anyway"), QMessageBox::DestructiveRole);
    quit->setProperty(quitProperty, true);
    // Cancel is the default, so pressing Return keeps the program running.
    box->setDefaultButton(box->addButton(QMessageBox::Cancel));
    return box;
}

}  // namespace

std::unique_ptr<QMessageBox> errorAlert(const ApplicationError& error, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    // Window-modal: only the parent window is blocked; other windows stay usable.
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::Warning);
    // what() is decoded as UTF-8 and used as both title and text.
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
    // Buttons follow the order of destructiveButtons; chosen() casts the stored int back to the
    // enum.
    for (const auto& [label, choice] : confirmation.destructiveButtons) {
        QPushButton* button = box->addButton(label, QMessageBox::DestructiveRole);
        button->setProperty(choiceProperty, static_cast<int>(choice));
    }
    // Cancel carries no choice property, so chosen() gives nullopt for it.
    box->setDefaultButton(box->addButton(QMessageBox::Cancel));
    return box;
}

std::optional<SidebarModel::Choice> chosen(const QMessageBox& box) {
    const QAbstractButton* clicked = box.clickedButton();
    // clickedButton() is null when the box was closed without any button; an invalid property
    // means Cancel or another unmarked button.
    if (clicked == nullptr || !clicked->property(choiceProperty).isValid()) {
        return std::nullopt;
    }
    return static_cast<SidebarModel::Choice>(clicked->property(choiceProperty).toInt());
}

std::unique_ptr<QMessageBox> locationWarning(QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowModality(Qt::ApplicationModal);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle("Korvane");
    box->setText(QObject::tr("Move Korvane to a permanent place"));
    box->setInformativeText(
        QObject::tr("Korvane is running from a temporary location or a removable disk. Quit, "
                    "install Korvane and open it from there, so that your shell setup points to "
                    "the right place."));
    // Quit is marked and made the default; "Continue Anyway" carries no property, so choseQuit()
    // is false for it.
    QPushButton* quit = box->addButton(QObject::tr("Quit"), QMessageBox::AcceptRole);
    quit->setProperty(quitProperty, true);
    box->addButton(QObject::tr("Continue Anyway"), QMessageBox::RejectRole);
    box->setDefaultButton(quit);
    return box;
}

std::unique_ptr<QMessageBox> unsavedNotebooksWarning(const QString& reason, QWidget* parent) {
    // The store's reason follows the fixed text after a blank line.
    return quitQuestion(
        QMessageBox::Warning, QObject::tr("Your latest notebook changes could not be saved"),
        QObject::tr("They will be lost when Korvane quits. To keep a notebook, cancel and use "
                    "Copy as Markdown on the notebooks page.\n\n%1")
            .arg(reason),
        parent);
}

std::unique_ptr<QMessageBox> unsavedExpressionWarning(const QString& text, const QString& reason,
                                                      QWidget* parent) {
    return quitQuestion(
        QMessageBox::Warning, text,
        QObject::tr("The exclude expression you typed is not stored, and will be lost when "
                    "Korvane quits. To try again, cancel and quit again later.\n\n%1")
            .arg(reason),
        parent);
}

std::unique_ptr<QMessageBox> quitWaiting(const QStringList& waits, QWidget* parent) {
    // The informative text starts empty because showQuitWaits() fills it at once.
    auto box = quitQuestion(QMessageBox::Information,
                            QObject::tr("Korvane is waiting to save before it quits"), {}, parent);
    showQuitWaits(*box, waits);
    return box;
}

void showQuitWaits(QMessageBox& box, const QStringList& waits) {
    // Waits are joined by blank lines, and the closing sentence follows them; for waits A and B
    // the text is "A\n\nB\n\n" and then that sentence. Called again with a shorter list as saves
    // end.
    box.setInformativeText(
        waits.join("\n\n") + "\n\n" +
        QObject::tr("Korvane quits as soon as this is saved. Quit Anyway quits now, and what "
                    "is not saved yet is lost."));
}

bool choseQuit(const QMessageBox& warning) {
    const QAbstractButton* clicked = warning.clickedButton();
    // An absent property converts to false, so Cancel and "Continue Anyway" both read as not
    // quitting.
    return clicked != nullptr && clicked->property(quitProperty).toBool();
}

std::unique_ptr<QMessageBox> startupFailure(const QString& reason) {
    // Both start failures share failedStart(); only the title differs.
    return failedStart(QObject::tr("Korvane cannot open its database"), reason);
}

std::unique_ptr<QMessageBox> instanceFailure(const QString& reason) {
    return failedStart(QObject::tr("Korvane cannot start"), reason);
}

std::unique_ptr<QMessageBox> updatesInformation(QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    // No modality is set here, so the box keeps Qt's default.
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle(QObject::tr("Check for Updates"));
    //: %1 is the version, %2 the build number
    box->setText(QObject::tr("Korvane %1 (%2) is installed. Updates come from your system's "
                             "package manager.")
                     .arg(QString::fromUtf8(configuration::shortVersion),
                          QString::fromUtf8(configuration::buildNumber)));
    box->setStandardButtons(QMessageBox::Ok);
    return box;
}

}  // namespace korvane::alerts
