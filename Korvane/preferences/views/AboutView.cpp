/*
 * Builds the About page once, in the constructor, as a scroll area holding one column: the bold
 * version line, an optional commit line, a group box of greeting, help, support and newsletter
 * sections, and an optional translation notice. Each optional part appears only when its source is
 * present or non-empty: the build's commit, the addresses passed in, the installed help address,
 * or a non-English catalog language. The helpers make word-wrapped plain-text labels, rich-text
 * link labels that open only chosen kinds of address, and nested layouts that keep the lines of
 * one section closer together than the sections themselves. The link labels and the notice are
 * kept in fields so the accessors can hand them out.
 */
#include "Korvane/preferences/views/AboutView.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QUrl>
#include <QVBoxLayout>

#include "Korvane/shared/TranslationNoticeText.h"
#include "Korvane/shared/views/DesktopOpener.h"
#include "Korvane/shell/HelpAddress.h"
#include "Korvane/support/BuildIdentity.h"
#include "KorvaneKit/Configuration.h"

namespace korvane {

namespace {

// Plain text, so a name or address containing '<' or '&' is shown literally rather than read as
// markup; wrapping lets long sentences follow the page width.
QLabel* text(const QString& value, QWidget* parent) {
    auto* label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// A link whose label is shown as it is; only web and mail addresses and local files (the
// installed help) are opened.
QLabel* link(const QString& label, const QUrl& url, QWidget* parent) {
    auto* widget = new QLabel(parent);
    widget->setTextFormat(Qt::RichText);
    // Both the address and the label are HTML-escaped before they go into the anchor, so neither
    // can break out of the markup around it.
    widget->setText(
        QString("<a href=\"%1\">%2</a>")
            .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), label.toHtmlEscaped()));
    widget->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->setAccessibleName(label);
    // The lambda ignores the activated href string and uses the captured QUrl, so the check below
    // looks at the address as built, not as re-read from the HTML.
    QObject::connect(widget, &QLabel::linkActivated, widget, [url, widget] {
        const QString scheme = url.scheme();
        // Web and mail addresses go to the desktop handler, and a local file goes to
        // openWithDesktop with the page's window; any other scheme does nothing.
        if (scheme == "http" || scheme == "https" || scheme == "mailto") {
            QDesktopServices::openUrl(url);
        } else if (url.isLocalFile()) {
            openWithDesktop(url.toString(QUrl::FullyEncoded), widget->window());
        }
    });
    return widget;
}

// A sub-column with 10-pixel spacing inside a section whose own spacing is 18, so the lines of one
// topic sit closer together than the topics do.
QVBoxLayout* stack(QVBoxLayout* parent) {
    auto* layout = new QVBoxLayout;
    layout->setSpacing(10);
    parent->addLayout(layout);
    return layout;
}

}  // namespace

// For example, a short version "2.1" and a build number "57" give "Korvane 2.1 (57)"; both are
// read as UTF-8 from the build configuration.
QString AboutView::versionLine() {
    return QString("Korvane %1 (%2)")
        .arg(QString::fromUtf8(configuration::shortVersion),
             QString::fromUtf8(configuration::buildNumber));
}

// A trailing '+' marks uncommitted changes and is dropped from the shown hash: "a1b2c3+" gives
// hash "a1b2c3" with the second sentence, while "a1b2c3" gives the first. An empty commit gives an
// empty string, which the constructor takes to mean no line.
QString AboutView::buildLine(std::string_view commit) {
    if (commit.empty()) {
        return {};
    }
    const bool changed = commit.ends_with('+');
    const QString hash =
        QString::fromUtf8(commit.data(), static_cast<qsizetype>(commit.size() - (changed ? 1 : 0)));
    return changed ? tr("Built from commit %1, with changes not committed yet.").arg(hash)
                   : tr("Built from commit %1.").arg(hash);
}

AboutView::AboutView(const QString& translationLanguage, const AboutAddresses& addresses,
                     QWidget* parent)
    : QScrollArea(parent) {
    // Resizable, so the content widget takes the viewport's width and the wrapped labels reflow
    // instead of scrolling sideways.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setAccessibleName(tr("About"));
    auto* content = new QWidget;
    auto* page = new QVBoxLayout(content);
    page->setContentsMargins(16, 16, 16, 16);

    header_ = text(versionLine(), content);
    QFont bold = header_->font();
    bold.setBold(true);
    // The header is 1.2 times the label's default size; for example, 10 points become 12.
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    header_->setFont(bold);
    header_->setAccessibleName(versionLine());
    page->addWidget(header_);
    // The build number is the same for every build; the commit tells builds apart.
    if (const QString build = buildLine(buildCommit()); !build.isEmpty()) {
        build_ = text(build, content);
        // Drawn in the placeholder colour so the commit line reads as secondary to the header.
        build_->setForegroundRole(QPalette::PlaceholderText);
        page->addWidget(build_);
    }

    auto* group = new QGroupBox(content);
    auto* section = new QVBoxLayout(group);
    section->setSpacing(18);

    auto* greeting = stack(section);
    // An empty developer name picks the sentence without a placeholder, so no gap is left where
    // the name would go.
    greeting->addWidget(
        text(addresses.developerName.isEmpty()
                 //: About tab: the greeting, without the maker's name
                 ? tr("👋 Hi, I am the author of Korvane.")
                 //: About tab: the greeting; %1 is the maker's name
                 : tr("👋 Hi, I am %1, the author of Korvane.").arg(addresses.developerName),
             group));
    greeting->addWidget(text(tr("I am an Indie Developer."), group));
    // Without a support address there is no email to send: the sentence that asks for one is
    // left out.
    greeting->addWidget(text(
        addresses.supportEmail.isEmpty()
            ? tr("This application is not built by a large IT corporation. I have built this "
                 "app, I know how to use it, I can help you to configure it, and help fix the "
                 "bugs if you find them.")
            : tr("This application is not built by a large IT corporation. That gives some "
                 "benefits to both of us: when you post a review or send me a support email, it "
                 "will be me who answers. I have built this app, I know how to use it, I can "
                 "help you to configure it, and help fix the bugs if you find them."),
        group));

    auto* help = stack(section);
    if (!addresses.website.isEmpty()) {
        help->addWidget(text(tr("If you have a question or want to know more about the "
                                "application, please check the FAQ section on the Korvane "
                                "website:"),
                             group));
        website_ =
            link(AboutAddresses::withoutScheme(addresses.website), QUrl(addresses.website), group);
        help->addWidget(website_);
    }
    // The help section appears only when helpAddress yields an address from the application's help
    // sources.
    if (const auto address = helpAddress(applicationHelpSources())) {
        help->addWidget(text(tr("How to set up, search, sync and everything else:"), group));
        help_ = link(tr("Korvane Help"), *address, group);
        help->addWidget(help_);
    }
    if (!addresses.supportEmail.isEmpty()) {
        help->addWidget(
            text(tr("If you cannot find an answer to your question, send me an email:"), group));
        // The label shows the bare address, while the link carries the mailto: form of it.
        support_ = link(addresses.supportEmail, QUrl("mailto:" + addresses.supportEmail), group);
        help->addWidget(support_);
        help->addWidget(text(tr("Do you have an idea or a suggestion on how to improve the "
                                "application? Send me an email."),
                             group));
    }

    // The newsletter gets its own sub-column only when there is an address, so no empty layout
    // adds spacing.
    if (!addresses.newsletter.isEmpty()) {
        auto* newsletter = stack(section);
        newsletter->addWidget(
            text(tr("Do you want to stay in touch with me, be the first to learn when the new "
                    "version of Korvane will be out, or participate in the beta? Subscribe to our "
                    "newsletter. I send only handcrafted emails, and will never give your email "
                    "to anybody else."),
                 group));
        newsletter_ = link(tr("Subscribe to Newsletter"), QUrl(addresses.newsletter), group);
        newsletter->addWidget(newsletter_);
    }
    page->addWidget(group);

    // The notice receives the support address as given, even when it is empty.
    if (TranslationNoticeText::nonEnglishLanguage(translationLanguage)) {
        auto* second = new QGroupBox(content);
        auto* layout = new QVBoxLayout(second);
        translation_ = new TranslationNotice(translationLanguage, addresses.supportEmail, second);
        layout->addWidget(translation_);
        page->addWidget(second);
    }
    // The stretch keeps the sections at the top when the window is taller than the content.
    page->addStretch(1);
    // The content is handed to the scroll area only once it is complete; from then on the scroll
    // area is its parent.
    setWidget(content);
}

}  // namespace korvane
