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
    widget->setText(
        QString("<a href=\"%1\">%2</a>")
            .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), label.toHtmlEscaped()));
    widget->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->setAccessibleName(label);
    QObject::connect(widget, &QLabel::linkActivated, widget, [url, widget] {
        const QString scheme = url.scheme();
        if (scheme == "http" || scheme == "https" || scheme == "mailto") {
            QDesktopServices::openUrl(url);
        } else if (url.isLocalFile()) {
            openWithDesktop(url.toString(QUrl::FullyEncoded), widget->window());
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
    // The build number is the same for every build; the commit line below tells builds apart.
    return QString("Korvane %1").arg(configuration::shortVersion);
}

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
    auto* identity = stack(section);
    header_ = text(versionLine(), group);
    QFont bold = header_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    header_->setFont(bold);
    identity->addWidget(header_);
    // Only what this build can say of itself: no line names a person, a site or an address
    // that the project does not have.
    if (const QString build = buildLine(buildCommit()); !build.isEmpty()) {
        build_ = text(build, group);
        identity->addWidget(build_);
    }

    auto* description = stack(section);
    description->addWidget(
        text(tr("Korvane keeps a complete, searchable record of every command you run in "
                "interactive zsh, bash and fish shells. Small shell hooks call the command-line "
                "tool kovo after each command; kovo writes one row — the command with its start "
                "time, duration, exit code, directories, session, user and host — into a "
                "private SQLite database with a full-text index. Secrets found in a command are "
                "replaced by “‹redacted›” before anything is stored."),
             group));

    auto* help = stack(section);
    if (const auto address = helpAddress(applicationHelpSources())) {
        help->addWidget(text(tr("How to set up, search, sync and everything else:"), group));
        help_ = link(tr("Korvane Help"), *address, group);
        help->addWidget(help_);
    }
    const QString support = TranslationNoticeText::supportAddress();
    if (!support.isEmpty()) {
        help->addWidget(text(tr("Questions and problems:"), group));
        help->addWidget(link(support, QUrl("mailto:" + support), group));
    }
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
