#pragma once

#include <QUrl>

namespace korvane {

// Hands a URL to the desktop. Tests put their own in.
class UrlOpener {
  public:
    virtual ~UrlOpener() = default;
    virtual void open(const QUrl& url) = 0;
};

// The application's way out: web and mail links through the desktop's URL handlers, every
// other scheme through xdg-open. A failure is logged (the URL hidden); nothing is shown.
class DesktopUrlOpener final : public UrlOpener {
  public:
    void open(const QUrl& url) override;
};

}  // namespace korvane
