#include "Korvane/notebooks/views/UrlOpener.h"

#include <QDesktopServices>

#include "Korvane/notebooks/NotebookLink.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/OpenURL.h"

namespace korvane {

void DesktopUrlOpener::open(const QUrl& url) {
    if (NotebookLink::opensWithoutAsking(url)) {
        if (!QDesktopServices::openUrl(url)) {
            Logger::application().error("failed to open a link: {}",
                                        Private(url.toString().toStdString()));
        }
        return;
    }
    try {
        openURL(url.toString(QUrl::FullyEncoded).toStdString());
    } catch (const OpenerNotStartedError& error) {
        Logger::application().error("failed to open a link: {}", Public(error.what()));
    }
}

}  // namespace korvane
