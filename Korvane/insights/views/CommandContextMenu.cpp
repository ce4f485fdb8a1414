#include "Korvane/insights/views/CommandContextMenu.h"

#include <QContextMenuEvent>
#include <QEventLoop>
#include <QIcon>
#include <QKeyEvent>
#include <QWidget>
#include <functional>

#include "Korvane/insights/views/FocusRing.h"
#include "Korvane/shared/ShownBeginning.h"
#include "Korvane/shared/views/PlainToolTipWidget.h"

namespace korvane {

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

std::unique_ptr<QMenu> makeDirectoryMenu(const QString& path, const InsightsActions& actions) {
    auto menu = std::make_unique<QMenu>();
    QAction* show = menu->addAction(QIcon::fromTheme("edit-find"), QMenu::tr("Show in History"));
    QObject::connect(show, &QAction::triggered, menu.get(), [actions, path] {
        if (actions.showDirectory) {
            actions.showDirectory(path);
        }
    });
    QAction* copy =
        menu->addAction(QIcon::fromTheme("edit-copy"), QMenu::tr("Copy Working Directory"));
    QObject::connect(copy, &QAction::triggered, menu.get(), [actions, path] {
        if (actions.copy) {
            actions.copy(path);
        }
    });
    return menu;
}

namespace {

// Opens the row's menu from the keyboard (the menu key, or Shift+F10) on every platform:
// some platforms turn the menu key into a context-menu event and others do not, so the
// key is handled here and the platform's keyboard context-menu event is dropped.
class MenuKeyFilter final : public QObject {
  public:
    MenuKeyFilter(QWidget& row, std::function<void()> open)
        : QObject(&row), row_(row), open_(std::move(open)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &row_) {
            return false;
        }
        if (event->type() == QEvent::ContextMenu) {
            return static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
        }
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Menu ||
                (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
                open_();
                return true;
            }
        }
        return false;
    }

  private:
    QWidget& row_;
    std::function<void()> open_;
};

}  // namespace

namespace {

// The tool tip, focus and menu (by mouse or keyboard) of a row that stands for `text`.
void attachRowMenu(QWidget& row, const QString& text,
                   std::function<std::unique_ptr<QMenu>()> makeMenu) {
    // Of a long command, the beginning that a tool tip shows.
    setPlainToolTip(row, shownBeginning(text, 2));
    row.setFocusPolicy(Qt::StrongFocus);
    FocusRing::attach(row);
    row.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&row, &QWidget::customContextMenuRequested, &row,
                     [&row, makeMenu](const QPoint& position) {
                         const auto menu = makeMenu();
                         menu->exec(row.mapToGlobal(position));
                     });
    // From the keyboard the first entry is active at once, so that Return takes it, as in
    // every other menu opened from the keyboard.
    row.installEventFilter(new MenuKeyFilter(row, [&row, makeMenu] {
        const auto menu = makeMenu();
        // As exec() does, with the first entry made active once the menu shows.
        QEventLoop loop;
        QObject::connect(menu.get(), &QMenu::aboutToHide, &loop, &QEventLoop::quit);
        menu->popup(row.mapToGlobal(row.rect().center()));
        if (!menu->actions().isEmpty()) {
            menu->setActiveAction(menu->actions().constFirst());
        }
        if (menu->isVisible()) {
            loop.exec();
        }
    }));
}

}  // namespace

void attachCommandContextMenu(QWidget& row, const QString& command,
                              const InsightsActions& actions) {
    attachRowMenu(row, command, [command, actions] { return makeCommandMenu(command, actions); });
}

void attachDirectoryContextMenu(QWidget& row, const QString& path, const InsightsActions& actions) {
    attachRowMenu(row, path, [path, actions] { return makeDirectoryMenu(path, actions); });
}

}  // namespace korvane
