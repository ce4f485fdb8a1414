/*
 * Decides whether the loaded language needs a translation notice, and builds the mailto link for
 * reporting a translation problem. It refuses any support address that is not one plain address.
 */
#include "Korvane/shared/TranslationNoticeText.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace korvane::TranslationNoticeText {

std::optional<QString> nonEnglishLanguage(const QString& loadedLanguage) {
    // Any language code that starts with "en", such as "en_GB", counts as English.
    if (loadedLanguage.isEmpty() || loadedLanguage.startsWith("en")) {
        return std::nullopt;
    }
    return loadedLanguage;
}

std::optional<QUrl> reportProblemUrl(const QString& language, const QString& supportAddress) {
    const QString address = supportAddress.trimmed();
    // One plain address: anything that could add recipients or headers is refused.
    static const QRegularExpression plainAddress(R"(^[^\s@?&,;:<>"/]+@[^\s@?&,;:<>"/]+$)");
    if (address.isEmpty() || !plainAddress.match(address).hasMatch()) {
        return std::nullopt;
    }
    QUrl url;
    url.setScheme("mailto");
    url.setPath(address);
    QUrlQuery query;
    // The subject is percent-encoded before it is added, so the spaces and parentheses around the
    // language are escaped in the query.
    query.addQueryItem("subject", QString::fromUtf8(QUrl::toPercentEncoding(
                                      QString("Korvane translation (%1)").arg(language))));
    url.setQuery(query);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

}  // namespace korvane::TranslationNoticeText
