/*
 * Routes a URL: ones that NotebookLink::opensWithoutAsking accepts open through QDesktopServices,
 * where a refusal is only logged, and the rest go to openWithDesktop.
 */
#include "Korvane/notebooks/views/UrlOpener.h"

#include <QApplication>
#include <QDesktopServices>

#include "Korvane/notebooks/NotebookLink.h"
#include "Korvane/shared/views/DesktopOpener.h"
#include "KorvaneKit/platform/Logger.h"

namespace korvane {

void DesktopUrlOpener::open(const QUrl& url) {
    if (NotebookLink::opensWithoutAsking(url)) {
        if (!QDesktopServices::openUrl(url)) {
            Logger::application().error("failed to open a link: {}",
                                        Private(url.toString().toStdString()));
        }
        return;
    }
    // Fully encoded so reserved characters pass through as text; activeWindow is null when no
    // window of the application is active.
    openWithDesktop(url.toString(QUrl::FullyEncoded), QApplication::activeWindow());
}

}  // namespace korvane
