#pragma once

#include <QString>
#include <QUrl>

namespace korvane {

// A link in a notebook (a link row's text, a note link's target): where it leads and how it
// opens. Web and mail links open at once; any other scheme (a file, kovo:, ssh:, a custom
// one) can start a program or reveal a file, so the user sees the whole URL and confirms.
struct NotebookLink {
    // The URL that `target` leads to; empty when it is no URL or has no scheme.
    static QUrl destination(const QString& target);
    // http, https and mailto.
    static bool opensWithoutAsking(const QUrl& url);
    // The whole URL as it is handed to the opener (percent-encoded, international host names
    // in their ASCII form), so that what is shown is what opens.
    static QString shownDestination(const QUrl& url);
};

}  // namespace korvane
