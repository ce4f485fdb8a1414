#include "Korvane/insights/views/CommandContextMenu.h"

#include <QIcon>
#include <QWidget>

namespace korvane {

QString plainToolTip(const QString& text) {
    // Qt shows a tool tip that looks like HTML as rich text; as escaped rich text that keeps
    // its spaces, the text appears as it was given.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

std::unique_ptr<QMenu> makeCommandMenu(const QString& command, const InsightsActions& actions) {
    auto menu = std::make_unique<QMenu>();
    QAction* show = menu->addAction(QIcon::fromTheme("edit-find"), QMenu::tr("Show in History"));
    QObject::connect(show, &QAction::triggered, menu.get(), [actions, command] {
        if (actions.showCommand) {
            actions.showCommand(command);
        }
    });
    QAction* copy = menu->addAction(QIcon::fromTheme("edit-copy"), QMenu::tr("Copy Command"));
    QObject::connect(copy, &QAction::triggered, menu.get(), [actions, command] {
        if (actions.copy) {
            actions.copy(command);
        }
    });
    return menu;
}

void attachCommandContextMenu(QWidget& row, const QString& command,
                              const InsightsActions& actions) {
    row.setToolTip(plainToolTip(command));
    row.setFocusPolicy(Qt::StrongFocus);
    row.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&row, &QWidget::customContextMenuRequested, &row,
                     [&row, command, actions](const QPoint& position) {
                         const auto menu = makeCommandMenu(command, actions);
                         menu->exec(row.mapToGlobal(position));
                     });
}

}  // namespace korvane
