#pragma once

#include <QLabel>
#include <QScrollArea>
#include <QString>
#include <string_view>

#include "Korvane/shared/views/TranslationNotice.h"

namespace korvane {

// The About tab: the version line, the commit the build was made from, what Korvane does, the
// installed help page, the support address when the build names one, and, while a
// non-English catalog is loaded, the notice that the translation was made by machine. Links
// open in the desktop's browser or mail program.
class AboutView : public QScrollArea {
    Q_OBJECT

  public:
    // `translationLanguage`: the language of the loaded catalog, empty for none.
    explicit AboutView(const QString& translationLanguage, QWidget* parent = nullptr);

    // "Korvane <version>", from the build.
    static QString versionLine();
    // The sentence naming the commit `commit` (see buildCommit()); empty for none.
    static QString buildLine(std::string_view commit);

    QLabel* header() const { return header_; }
    // The build's commit line and the help link; null when there is none to show.
    QLabel* buildIdentity() const { return build_; }
    QLabel* helpLink() const { return help_; }
    // The translation section, or null when none is shown.
    TranslationNotice* translationNotice() const { return translation_; }

  private:
    QLabel* header_;
    QLabel* build_ = nullptr;
    QLabel* help_ = nullptr;
    TranslationNotice* translation_ = nullptr;
};

}  // namespace korvane
