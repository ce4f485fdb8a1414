#include "Korvane/preferences/views/AboutView.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QUrl>
#include <QVBoxLayout>

#include "Korvane/shared/TranslationNoticeText.h"
#include "KorvaneKit/Configuration.h"

namespace korvane {

namespace {

QLabel* text(const QString& value, QWidget* parent) {
    auto* label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// A link whose label is shown as it is; only web and mail addresses are made into links.
QLabel* link(const QString& label, const QUrl& url, QWidget* parent) {
    auto* widget = new QLabel(parent);
    widget->setTextFormat(Qt::RichText);
    widget->setText(
        QString("<a href=\"%1\">%2</a>")
            .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), label.toHtmlEscaped()));
    widget->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->setAccessibleName(label);
    QObject::connect(widget, &QLabel::linkActivated, widget, [url] {
        const QString scheme = url.scheme();
        if (scheme == "http" || scheme == "https" || scheme == "mailto") {
            QDesktopServices::openUrl(url);
        }
    });
    return widget;
}

QVBoxLayout* stack(QVBoxLayout* parent) {
    auto* layout = new QVBoxLayout;
    layout->setSpacing(10);
    parent->addLayout(layout);
    return layout;
}

}  // namespace

QString AboutView::versionLine() {
    return QString("Korvane %1 (%2)").arg(configuration::shortVersion, configuration::buildNumber);
}

AboutView::AboutView(const QString& translationLanguage, QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setAccessibleName(tr("About"));
    auto* content = new QWidget;
    auto* page = new QVBoxLayout(content);
    page->setContentsMargins(16, 16, 16, 16);

    auto* group = new QGroupBox(content);
    auto* section = new QVBoxLayout(group);
    section->setSpacing(18);
    header_ = text(versionLine(), group);
    QFont bold = header_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    header_->setFont(bold);
    section->addWidget(header_);

    auto* greeting = stack(section);
    greeting->addWidget(text(tr("👋 Hi, I am %1, the author of Korvane.")
                                 .arg(QString::fromUtf8(configuration::developerName)),
                             group));
    greeting->addWidget(text(tr("I am an Indie Developer."), group));
    greeting->addWidget(text(
        tr("This application is not built by a large IT corporation. That gives some benefits "
           "to both of us: when you post a review or send me a support email, it will be me who "
           "answers. I have built this app, I know how to use it, I can help you to configure "
           "it, and help fix the bugs if you find them."),
        group));

    auto* help = stack(section);
    help->addWidget(text(tr("If you have a question or want to know more about the application, "
                            "please check the FAQ section on the Korvane website:"),
                         group));
    const QUrl website(QString::fromUtf8(configuration::websiteAddress));
    QString websiteLabel = website.toString(QUrl::RemoveScheme);
    websiteLabel.remove(0, websiteLabel.startsWith("//") ? 2 : 0);
    help->addWidget(link(websiteLabel, website, group));
    const QString support = TranslationNoticeText::supportAddress();
    if (!support.isEmpty()) {
        help->addWidget(
            text(tr("If you cannot find an answer to your question, send me an email:"), group));
        help->addWidget(link(support, QUrl("mailto:" + support), group));
        help->addWidget(text(tr("Do you have an idea or a suggestion on how to improve the "
                                "application? Send me an email."),
                             group));
    }

    auto* newsletter = stack(section);
    newsletter->addWidget(text(
        tr("Do you want to stay in touch with me, be the first to learn when the new version of "
           "Korvane will be out, or participate in the beta? Subscribe to our newsletter. I send "
           "only handcrafted emails, and will never give your email to anybody else."),
        group));
    newsletter->addWidget(link(tr("Subscribe to Newsletter"),
                               QUrl(QString::fromUtf8(configuration::newsletterAddress)), group));
    page->addWidget(group);

    if (TranslationNoticeText::nonEnglishLanguage(translationLanguage)) {
        auto* second = new QGroupBox(content);
        auto* layout = new QVBoxLayout(second);
        translation_ = new TranslationNotice(translationLanguage, support, second);
        layout->addWidget(translation_);
        page->addWidget(second);
    }
    page->addStretch(1);
    setWidget(content);
}

}  // namespace korvane
