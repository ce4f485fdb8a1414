/*
 * Builds the translation footnote only when the language counts as non-English: a smaller, dimmed
 * plain-text line, and a flat button when a report link can be made from the language and support
 * address.
 */
#include "Korvane/shared/views/TranslationNotice.h"

#include <QDesktopServices>
#include <QLabel>
#include <QVBoxLayout>

#include "Korvane/shared/TranslationNoticeText.h"

namespace korvane {

TranslationNotice::TranslationNotice(const QString& language, const QString& supportAddress,
                                     QWidget* parent)
    : QWidget(parent) {
    const auto nonEnglish = TranslationNoticeText::nonEnglishLanguage(language);
    // Any other language hides the widget and returns before any layout or children exist, so
    // reportButton() stays null.
    if (!nonEnglish) {
        hide();
        return;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QFont footnote = font();
    footnote.setPointSizeF(footnote.pointSizeF() * 0.85);
    auto* text = new QLabel(tr("This translation was made with AI."), this);
    text->setTextFormat(Qt::PlainText);
    text->setFont(footnote);
    text->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(text);

    // The link is kept in url_ because the click handler reads it on every press; without a link,
    // no button or connection is made.
    url_ = TranslationNoticeText::reportProblemUrl(*nonEnglish, supportAddress);
    if (url_) {
        report_ = new QPushButton(tr("Report a problem…"), this);
        report_->setFlat(true);
        report_->setFont(footnote);
        report_->setCursor(Qt::PointingHandCursor);
        layout->addWidget(report_, 0, Qt::AlignLeft);
        // A mailto: link, the only kind this notice makes.
        connect(report_, &QPushButton::clicked, this, [this] { QDesktopServices::openUrl(*url_); });
    }
}

}  // namespace korvane
