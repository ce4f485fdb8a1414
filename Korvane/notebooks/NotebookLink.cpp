/*
 * Turns a link's text into a URL, sorts schemes into those that open at once and those the user
 * must confirm, and renders the URL exactly as it will be opened.
 */
#include "Korvane/notebooks/NotebookLink.h"

namespace korvane {

QUrl NotebookLink::destination(const QString& target) {
    const QUrl url(target, QUrl::TolerantMode);
    // A text with no scheme, such as a bare host name, counts as no link and yields an empty URL.
    if (!url.isValid() || url.scheme().isEmpty()) {
        return {};
    }
    return url;
}

bool NotebookLink::opensWithoutAsking(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QStringLiteral("http") || scheme == QStringLiteral("https") ||
           scheme == QStringLiteral("mailto");
}

QString NotebookLink::shownDestination(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

}  // namespace korvane
