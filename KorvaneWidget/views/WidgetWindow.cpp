#include "KorvaneWidget/views/WidgetWindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QVBoxLayout>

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
    setFocusProxy(view_);
    connect(view_, &ShellActivityView::moved, this,
            [this](QPoint position) { settings_.setPosition(position); });
    if (const auto position = settings_.position()) {
        move(*position);
    }
    setFamily(settings_.family());
}

void WidgetWindow::setFamily(WidgetFamily family) {
    const WidgetSize size = familySize(family);
    setFixedSize(size.width, size.height);
    view_->setFamily(family);
    settings_.setFamily(family);
}

void WidgetWindow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    auto* families = new QActionGroup(&menu);
    const WidgetFamily current = view_->family();
    QAction* small = menu.addAction(tr("Small"));
    QAction* medium = menu.addAction(tr("Medium"));
    for (auto [action, family] :
         {std::pair{small, WidgetFamily::small}, std::pair{medium, WidgetFamily::medium}}) {
        action->setCheckable(true);
        action->setChecked(family == current);
        families->addAction(action);
        connect(action, &QAction::triggered, this, [this, family = family] { setFamily(family); });
    }
    menu.addSeparator();
    QAction* keep = menu.addAction(tr("Keep on Desktop"));
    keep->setCheckable(true);
    keep->setChecked(settings_.keepsOnDesktop());
    connect(keep, &QAction::toggled, this, [this](bool on) { setKeepsOnDesktop(on); });
    menu.addSeparator();
    connect(menu.addAction(tr("Quit")), &QAction::triggered, qApp, &QApplication::quit);
    menu.exec(event->globalPos());
}

void WidgetWindow::setKeepsOnDesktop(bool keep) {
    try {
        settings_.setKeepsOnDesktop(keep, program_);
    } catch (const std::exception& error) {
        Logger(widget::identifier, widget::logCategory)
            .error("cannot change the widget's autostart entry: {}", Public(error.what()));
    }
}

}  // namespace korvane
