#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace korvane {

// What the translation notice shows, without the widgets.
namespace TranslationNoticeText {

// The language of the loaded translation when the notice applies: none when no translation is
// loaded (an empty code) or when it is an English one ("en", "en_GB", "en-US").
std::optional<QString> nonEnglishLanguage(const QString& loadedLanguage);

// "mailto:<address>?subject=Korvane translation (<language>)", percent-encoded; none when the
// address is empty or not one address.
std::optional<QUrl> reportProblemUrl(const QString& language, const QString& supportAddress);

}  // namespace TranslationNoticeText

}  // namespace korvane
