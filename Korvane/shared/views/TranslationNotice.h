#pragma once

#include <QPushButton>
#include <QUrl>
#include <QWidget>
#include <optional>

namespace korvane {

// A footnote for a machine-translated interface: "This translation was made with AI." and,
// when the build names a support address, a link that writes to it. Empty (and hidden) while
// the interface is English.
class TranslationNotice : public QWidget {
    Q_OBJECT

  public:
    // `language`: the loaded translation's language (QTranslator::language()), empty for none.
    TranslationNotice(const QString& language, const QString& supportAddress,
                      QWidget* parent = nullptr);

    // The link, or null when there is none.
    QPushButton* reportButton() const { return report_; }

  private:
    QPushButton* report_ = nullptr;
    std::optional<QUrl> url_;
};

}  // namespace korvane
