#pragma once

#include <QListView>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <memory>

#include "Korvane/notebooks/NotebookRowsModel.h"
#include "Korvane/notebooks/views/NotebookRowDelegate.h"
#include "Korvane/notebooks/views/UrlOpener.h"

namespace korvane {

// The links of a viewed notebook: a link row's text and the links in notes. A click opens
// one (web and mail links at once, any other scheme once the user confirmed it in a dialog
// that shows the whole URL), its tool tip shows where it really leads, and the pointer turns
// into a hand over it. Watches the rows list's viewport; does nothing while editing.
class NotebookLinks : public QObject {
    Q_OBJECT

  public:
    NotebookLinks(QListView& list, NotebookRowsModel& rows, NotebookRowDelegate& delegate,
                  QObject* parent = nullptr);

    void setOpener(std::unique_ptr<UrlOpener> opener) { opener_ = std::move(opener); }

    // The target of the link drawn at `position` of the list's viewport; empty elsewhere.
    QString targetAt(const QPoint& position) const;
    // Opens `target` at once or, for a scheme other than http, https and mailto, after the
    // user confirmed. A target that is no URL with a scheme opens nothing.
    void open(const QString& target);
    // The question open while the user decides.
    QMessageBox* confirmation() const { return confirmation_; }

    // "Open this link?" with the whole URL as plain text; Cancel is the default.
    static std::unique_ptr<QMessageBox> confirmationBox(const QUrl& url, QWidget* parent);
    // Whether `box` was closed with its Open button.
    static bool choseOpen(const QMessageBox& box);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QListView& list_;
    // Kept apart from the list: the viewport still sends events to this filter while the list
    // around it is being destroyed, when the list's own members must not be called.
    QWidget* const viewport_;
    NotebookRowsModel& rows_;
    NotebookRowDelegate& delegate_;
    std::unique_ptr<UrlOpener> opener_;
    QPointer<QMessageBox> confirmation_;
    QString pressed_;
};

}  // namespace korvane
