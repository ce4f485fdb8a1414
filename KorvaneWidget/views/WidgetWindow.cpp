/*
 * Hosts a single ShellActivityView in a frameless window whose size is fixed by the chosen family,
 * forwarding focus to the view. The constructor restores the position and family from
 * WidgetSettings without writing them back. Drags, family choices and the autostart switch are
 * written through save, which turns a thrown exception into a log entry and at most one alert per
 * title until a later write reports success.
 */
#include "KorvaneWidget/views/WidgetWindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QVBoxLayout>
#include <memory>

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneWidget/WidgetIdentity.h"
#include "KorvaneWidget/views/ShellActivityView.h"

namespace korvane {

WidgetWindow::WidgetWindow(WidgetSettings& settings, std::filesystem::path program, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint),
      settings_(settings),
      program_(std::move(program)) {
    //: The widget's name in the desktop's widget list and its window's accessible name.
    setWindowTitle(tr("Shell Activity"));
    setAccessibleName(tr("Shell Activity"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new ShellActivityView(this);
    layout->addWidget(view_);
    // Giving the window focus passes it to the view, which handles Enter and Space and draws the
    // focus ring.
    setFocusProxy(view_);
    // Every finished drag writes the position. On failure the window stays where it was dropped
    // and the alert adds keptNote.
    connect(view_, &ShellActivityView::moved, this, [this](QPoint position) {
        save([this, position] { return settings_.setPosition(position); },
             tr("The widget's position could not be saved"), keptNote());
    });
    // Without a stored position the window is left where the window manager places it.
    if (const auto position = settings_.position()) {
        move(*position);
    }
    // applyFamily rather than setFamily, so that restoring the stored family does not write it
    // back to the settings.
    applyFamily(settings_.family());
}

void WidgetWindow::setFamily(WidgetFamily family) {
    applyFamily(family);
    save([this, family] { return settings_.setFamily(family); },
         tr("The widget's size could not be saved"), keptNote());
}

void WidgetWindow::applyFamily(WidgetFamily family) {
    const WidgetSize size = familySize(family);
    // A fixed size keeps the window at the family's dimensions; the view then refits its count
    // through its own resize handling.
    setFixedSize(size.width, size.height);
    view_->setFamily(family);
}

void WidgetWindow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    // The group, parented to the menu, makes the two family items exclusive and is freed along
    // with the stack-allocated menu.
    auto* families = new QActionGroup(&menu);
    const WidgetFamily current = view_->family();
    QAction* small = menu.addAction(tr("Small"));
    QAction* medium = menu.addAction(tr("Medium"));
    for (auto [action, family] :
         {std::pair{small, WidgetFamily::small}, std::pair{medium, WidgetFamily::medium}}) {
        action->setCheckable(true);
        action->setChecked(family == current);
        families->addAction(action);
        // The init-capture copies the current family into the lambda, so each item sets its own
        // family.
        connect(action, &QAction::triggered, this, [this, family = family] { setFamily(family); });
    }
    menu.addSeparator();
    QAction* keep = menu.addAction(tr("Keep on Desktop"));
    keep->setCheckable(true);
    keep->setChecked(settings_.keepsOnDesktop());
    // toggled passes the new checked state, which is the state the autostart entry should take.
    connect(keep, &QAction::toggled, this, [this](bool on) { setKeepsOnDesktop(on); });
    menu.addSeparator();
    connect(menu.addAction(tr("Quit")), &QAction::triggered, qApp, &QApplication::quit);
    // exec blocks until the menu closes, and the connected actions run during that time.
    menu.exec(event->globalPos());
}

void WidgetWindow::setKeepsOnDesktop(bool keep) {
    // The autostart entry is another file: the settings file's held values stay unsaved.
    save(
        [this, keep] {
            settings_.setKeepsOnDesktop(keep, program_);
            // Returning false leaves unsaved_ as it was. The empty note below makes the alert show
            // the reason alone.
            return false;
        },
        keep ? tr("“Keep on Desktop” could not be turned on")
             : tr("“Keep on Desktop” could not be turned off"),
        {});
}

QString WidgetWindow::keptNote() {
    return tr(
        "The widget keeps your choice until it quits, and saves it with your next change "
        "once the file can be written.");
}

void WidgetWindow::save(const std::function<bool()>& write, const QString& title,
                        const QString& note) {
    try {
        // Only a write that reports true clears the remembered titles, so every failure can alert
        // again after that.
        if (write()) {
            unsaved_.clear();
        }
        return;
    } catch (const std::exception& error) {
        Logger(widget::identifier, widget::logCategory)
            .error("cannot save the widget's settings: {}", Public(error.what()));
        // A title already alerted is only logged. For example, three drags on a full disk give one
        // alert and three log lines.
        if (unsaved_.contains(title)) {
            return;
        }
        unsaved_.insert(title);
        // Ownership passes to the Qt parent, and WA_DeleteOnClose deletes the box when it is
        // dismissed.
        QMessageBox* alert = std::make_unique<QMessageBox>(this).release();
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setTextFormat(Qt::PlainText);
        alert->setIcon(QMessageBox::Warning);
        alert->setWindowTitle(windowTitle());
        alert->setText(title);
        const QString reason = QString::fromStdString(error.what());
        // The note follows the reason after a blank line, and only when there is a note.
        alert->setInformativeText(note.isEmpty() ? reason : reason + "\n\n" + note);
        alert->setStandardButtons(QMessageBox::Ok);
        // open() does not wait for the user, so save returns while the alert is still showing.
        alert->open();
    }
}

}  // namespace korvane
