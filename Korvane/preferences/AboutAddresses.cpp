/*
 * Reads this build's configured name and addresses, trimmed, and turns an address into its label
 * form, without the scheme and trailing slash.
 */
#include "Korvane/preferences/AboutAddresses.h"

#include <QUrl>

#include "KorvaneKit/Configuration.h"

namespace korvane {

AboutAddresses AboutAddresses::fromBuild() {
    // Trimming turns a whitespace-only setting into an empty string, which the About tab treats as
    // absent.
    return {QString::fromUtf8(configuration::developerName).trimmed(),
            QString::fromUtf8(configuration::websiteAddress).trimmed(),
            QString::fromUtf8(configuration::supportEmail).trimmed(),
            QString::fromUtf8(configuration::newsletterAddress).trimmed()};
}

QString AboutAddresses::withoutScheme(const QString& address) {
    const QUrl url(address);
    QString shown = url.scheme().isEmpty()
                        ? address
                        : url.toString(QUrl::RemoveScheme | QUrl::StripTrailingSlash);
    if (shown.startsWith(QStringLiteral("//"))) {
        shown.remove(0, 2);
    }
    // An address without a scheme is taken as it stands, so its trailing slash is removed here.
    if (shown.endsWith(QLatin1Char('/'))) {
        shown.chop(1);
    }
    return shown;
}

}  // namespace korvane
