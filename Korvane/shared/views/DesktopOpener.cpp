/*
 * Opens a link through openURLReaped and turns any failure into a logged error and a non-modal
 * warning box over the window. A failure that arrives later is queued to the application object's
 * thread; a failure to start the opener is shown at once.
 */
#include "Korvane/shared/views/DesktopOpener.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <memory>

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/OpenURL.h"

namespace korvane {
namespace {

void showFailure(QWidget* window, const QString& reason) {
    Logger::application().error("cannot open a link: {}", Public(reason.toStdString()));
    // The box deletes itself when closed, so ownership is released here; open() shows it without
    // blocking.
    QMessageBox* box = std::make_unique<QMessageBox>(window).release();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle("Korvane");
    box->setText(QCoreApplication::translate("DesktopOpener", "The link could not be opened."));
    box->setInformativeText(reason);
    box->open();
}

}  // namespace

void openWithDesktop(const QString& url, QWidget* window) {
    // A QPointer becomes null if the window is destroyed before a late failure arrives, so the box
    // then gets no parent rather than a dangling one.
    const QPointer<QWidget> owner(window);
    try {
        openURLReaped(url.toStdString(), [owner](const std::string& reason) {
            // Called on the opener's thread; the alert belongs to the GUI thread.
            QCoreApplication* application = QCoreApplication::instance();
            if (application == nullptr) {
                return;
            }
            QMetaObject::invokeMethod(
                application,
                [owner, text = QString::fromStdString(reason)] { showFailure(owner, text); },
                Qt::QueuedConnection);
        });
    } catch (const OpenerNotStartedError& error) {
        showFailure(window, QString::fromUtf8(error.what()));
    }
}

}  // namespace korvane
