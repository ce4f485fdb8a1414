#pragma once

#include <QLabel>
#include <QScrollArea>
#include <QString>
#include <string_view>

#include "Korvane/preferences/AboutAddresses.h"
#include "Korvane/shared/views/TranslationNotice.h"

namespace korvane {

// The About tab: under the version line, the maker's greeting and introduction, where to find
// help (the product's web page, the installed help) and how to reach support, the newsletter,
// and, while a non-English catalog is loaded, the notice that the translation was made by
// machine. A text that leads to an address the build does not name is left out with it, never
// shown without it. Links open in the desktop's browser or mail program.
class AboutView : public QScrollArea {
    Q_OBJECT

  public:
    // `translationLanguage`: the language of the loaded catalog, empty for none.
    explicit AboutView(const QString& translationLanguage,
                       const AboutAddresses& addresses = AboutAddresses::fromBuild(),
                       QWidget* parent = nullptr);

    // "Korvane <version> (<build>)", from the build.
    static QString versionLine();
    // The sentence naming the commit `commit` (see buildCommit()); empty for none.
    static QString buildLine(std::string_view commit);

    QLabel* header() const { return header_; }
    // The build's commit line and the help link; null when there is none to show.
    QLabel* buildIdentity() const { return build_; }
    QLabel* helpLink() const { return help_; }
    // The links to the web page, the support address and the newsletter; null when the build
    // names none.
    QLabel* websiteLink() const { return website_; }
    QLabel* supportLink() const { return support_; }
    QLabel* newsletterLink() const { return newsletter_; }
    // The translation section, or null when none is shown.
    TranslationNotice* translationNotice() const { return translation_; }

  private:
    QLabel* header_;
    QLabel* build_ = nullptr;
    QLabel* help_ = nullptr;
    QLabel* website_ = nullptr;
    QLabel* support_ = nullptr;
    QLabel* newsletter_ = nullptr;
    TranslationNotice* translation_ = nullptr;
};

}  // namespace korvane
