/*
 * Reads the three model-server settings and decides whether the endpoint may be used.
 * EndpointCheck::of parses the address strictly and refuses it, with a translated reason, unless
 * it is http or https to a loopback host with no user information, query or fragment. A usable
 * address comes back with its trailing slashes removed, so callers append paths such as "/models"
 * to it.
 */
#include "Korvane/inspector/ModelServerSettings.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>

namespace korvane {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("ModelServerSettings", text);
}

bool isLoopbackIPv4(const QString& host) {
    const QStringList parts = host.split('.');
    if (parts.size() != 4) {
        return false;
    }
    for (const QString& part : parts) {
        bool ok = false;
        // Only plain decimal parts: other spellings of an address are not guessed at.
        if (part.isEmpty() || part.size() > 3 ||
            !std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit(); }) ||
            part.toInt(&ok) > 255 || !ok) {
            return false;
        }
    }
    return parts.front().toInt() == 127;
}

}  // namespace

ModelServerSettings ModelServerSettings::read(const UserDefaults& defaults) {
    return {defaults.stringValue(endpointKey).trimmed(), defaults.stringValue(modelKey).trimmed(),
            defaults.stringValue(keyFileKey).trimmed()};
}

bool isLoopbackHost(const QString& host) {
    // "::1" is compared in the form QUrl's host() gives for an IPv6 address, without brackets;
    // "LOCALHOST" also matches, case being ignored.
    return host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
           host == QStringLiteral("::1") || isLoopbackIPv4(host);
}

EndpointCheck EndpointCheck::of(const QString& endpoint) {
    EndpointCheck check;
    const QString text = endpoint.trimmed();
    // An empty address is not a problem: it yields no url and an empty problem, which callers read
    // as "not set" and never log.
    if (text.isEmpty()) {
        return check;
    }
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && !url.host().isEmpty()) {
        check.loggable = scheme + QStringLiteral("://") + url.host(QUrl::FullyEncoded) +
                         (url.port() >= 0 ? ':' + QString::number(url.port()) : QString());
    }
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https")) {
        //: Why a model server address is not used
        check.problem = tr("The address is not an http address, such as http://127.0.0.1:8080/v1.");
        return check;
    }
    if (!url.userInfo().isEmpty()) {
        check.problem =
            tr("The address must not hold a user name or password; put the key in "
               "a key file instead.");
        return check;
    }
    if (!isLoopbackHost(url.host())) {
        check.problem =
            tr("Only a model server on this computer is used (localhost, 127.0.0.1 "
               "or ::1): recorded commands may hold secrets.");
        return check;
    }
    if (url.hasQuery() || url.hasFragment()) {
        check.problem = tr("The address must not hold a query or a fragment.");
        return check;
    }
    QUrl base = url;
    QString path = base.path();
    while (path.endsWith('/')) {
        path.chop(1);
    }
    base.setPath(path);
    check.url = base;
    return check;
}

}  // namespace korvane
