#pragma once

#include <QLabel>
#include <QScrollArea>
#include <QString>

#include "Korvane/shared/views/TranslationNotice.h"

namespace korvane {

// The About tab: the version line, the maker's greeting, where to find help, how to reach
// support and the newsletter, and, while a non-English catalog is loaded, the notice that
// the translation was made by machine. Links open in the desktop's browser or mail program.
class AboutView : public QScrollArea {
    Q_OBJECT

  public:
    // `translationLanguage`: the language of the loaded catalog, empty for none.
    explicit AboutView(const QString& translationLanguage, QWidget* parent = nullptr);

    // "Korvane <version> (<build>)", from the build.
    static QString versionLine();

    QLabel* header() const { return header_; }
    // The translation section, or null when none is shown.
    TranslationNotice* translationNotice() const { return translation_; }

  private:
    QLabel* header_;
    TranslationNotice* translation_ = nullptr;
};

}  // namespace korvane
