#include "Korvane/shell/views/WindowMenus.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMetaObject>

#include "Korvane/shared/views/VisibleTextEditing.h"
#include "Korvane/shell/views/MainWindow.h"

namespace korvane {
namespace {

using Key = FocusedActions::Key;

// An item that follows one published action of the window.
QAction* focusedItem(QMenu* menu, FocusedActions& actions, Key key, const QString& title,
                     const QKeySequence& shortcut = {}) {
    QAction* item = menu->addAction(title);
    item->setShortcut(shortcut);
    item->setEnabled(actions.isPublished(key));
    QObject::connect(item, &QAction::triggered, &actions,
                     [&actions, key] { actions.trigger(key); });
    QObject::connect(&actions, &FocusedActions::changed, item, [item, &actions, key](Key changed) {
        if (changed == key) {
            item->setEnabled(actions.isPublished(key));
        }
    });
    return item;
}

// A text-editing item: calls the slot of the same name on the focused widget when it has one
// (line edits, text views, labels that show a stored text and the History list do). Copy also
// takes the selected text of another selectable label, which has no such slot.
void editingItem(QMenu* menu, const QString& title, const char* slot,
                 QKeySequence::StandardKey key) {
    QAction* item = menu->addAction(title);
    item->setShortcut(key);
    // The widgets handle their own shortcuts; the item serves the menu.
    item->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(item, &QAction::triggered, item, [slot, key] {
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr) {
            return;
        }
        // A field that shows its text otherwise than it holds it edits, copies and undoes
        // through its VisibleTextEditing.
        QObject* target =
            focus->findChild<VisibleTextEditing*>(QString(), Qt::FindDirectChildrenOnly);
        if (target == nullptr || target->metaObject()->indexOfMethod(QByteArray(slot) + "()") < 0) {
            target = focus;
        }
        if (target->metaObject()->indexOfMethod(QByteArray(slot) + "()") >= 0) {
            QMetaObject::invokeMethod(target, slot);
            return;
        }
        const auto* label = qobject_cast<QLabel*>(focus);
        if (key == QKeySequence::Copy && label != nullptr && label->hasSelectedText()) {
            QGuiApplication::clipboard()->setText(label->selectedText());
        }
    });
}

// A line edit keeps keys such as Ctrl+E (end of line) and Ctrl+D for its own editing, which
// would leave the user in viewing mode with the next command typed into the notebook's title
// right after a rename. The Notebook menu's shortcuts are the window's: while one of them is
// enabled, it wins over the bindings of the window's line edits.
class MenuShortcutsOverLineEdits : public QObject {
  public:
    MenuShortcutsOverLineEdits(QMenu* menu, QWidget* window)
        : QObject(menu), menu_(menu), window_(window) {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride) {
            return false;
        }
        const auto* field = qobject_cast<QLineEdit*>(watched);
        if (field == nullptr || field->window() != window_) {
            return false;
        }
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        for (const QAction* action : menu_->actions()) {
            if (action->isEnabled() && !action->shortcut().isEmpty() &&
                action->shortcut().matches(pressed) == QKeySequence::ExactMatch) {
                // Not accepted: the key goes to the window's shortcut instead of the field.
                event->ignore();
                return true;
            }
        }
        return false;
    }

  private:
    QMenu* menu_;
    QWidget* window_;
};

void addNotebookMenu(QMenu* edit, FocusedActions& actions, QWidget* window) {
    QMenu* notebook = edit->addMenu(QObject::tr("Notebook"));
    notebook->addSection(QObject::tr("Notebook"));
    focusedItem(notebook, actions, Key::deleteNotebook, QObject::tr("Delete"),
                QKeySequence(Qt::CTRL | Qt::Key_D));
    focusedItem(notebook, actions, Key::editNotebook, QObject::tr("Edit / View"),
                QKeySequence(Qt::CTRL | Qt::Key_E));
    notebook->addSection(QObject::tr("Add Row to Notebook"));
    focusedItem(notebook, actions, Key::addNoteRow, QObject::tr("Add Note"),
                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    focusedItem(notebook, actions, Key::addCommandRow, QObject::tr("Add Command"),
                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    notebook->addSection(QObject::tr("Edit Row in Notebook"));
    focusedItem(notebook, actions, Key::deleteRow, QObject::tr("Delete Row"),
                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    focusedItem(notebook, actions, Key::moveRowToTop, QObject::tr("Move Row to Top"));
    focusedItem(notebook, actions, Key::moveRowUp, QObject::tr("Move Row Up"),
                QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_BracketLeft));
    focusedItem(notebook, actions, Key::moveRowDown, QObject::tr("Move Row Down"),
                QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_BracketRight));
    focusedItem(notebook, actions, Key::moveRowToBottom, QObject::tr("Move Row to Bottom"));
    new MenuShortcutsOverLineEdits(notebook, window);
}

}  // namespace

void installWindowMenus(MainWindow& window, const ApplicationCommands& commands) {
    FocusedActions& actions = window.model().focusedActions();
    QMenuBar* bar = window.menuBar();
    QMenu* edit = window.editMenu();

    auto* file = new QMenu(QObject::tr("&File"), bar);
    bar->insertMenu(edit->menuAction(), file);
    QAction* newWindow = file->addAction(QObject::tr("New Window"), &window, commands.newWindow);
    newWindow->setShortcut(QKeySequence::New);
    focusedItem(file, actions, Key::newNotebook, QObject::tr("New Notebook"),
                QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N));
    focusedItem(file, actions, Key::newFolder, QObject::tr("New Folder"),
                QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_N));
    file->addSeparator();
    QAction* close = file->addAction(QObject::tr("Close Window"), &window, &QWidget::close);
    close->setShortcut(QKeySequence::Close);
    QAction* quit = file->addAction(QObject::tr("Quit"), &window, commands.quit);
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);

    edit->addSeparator();
    editingItem(edit, QObject::tr("Cut"), "cut", QKeySequence::Cut);
    editingItem(edit, QObject::tr("Copy"), "copy", QKeySequence::Copy);
    editingItem(edit, QObject::tr("Paste"), "paste", QKeySequence::Paste);
    //: Edit menu item: deletes the runs selected in the History list, after a confirmation
    QAction* deleteRuns =
        focusedItem(edit, actions, Key::deleteHistory, QObject::tr("Delete"), QKeySequence::Delete);
    // The History list handles the key itself; a window shortcut would only make it ambiguous
    // there and take it from the text fields.
    deleteRuns->setShortcutContext(Qt::WidgetShortcut);
    deleteRuns->setObjectName("deleteHistory");
    editingItem(edit, QObject::tr("Select All"), "selectAll", QKeySequence::SelectAll);
    edit->addSeparator();
    focusedItem(edit, actions, Key::search, QObject::tr("Search…"), QKeySequence::Find);
    edit->addSeparator();
    addNotebookMenu(edit, actions, &window);
    edit->addSeparator();
    QAction* settings = edit->addAction(QObject::tr("Settings…"), &window, commands.showSettings);
    // Named, so that a sheet that needs a setting can offer to open them.
    settings->setObjectName("showSettings");
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setMenuRole(QAction::PreferencesRole);
    if (commands.showPreferences) {
        // In no menu: the sheets that need a preference open Settings on its page with it.
        auto* preferences = new QAction(QObject::tr("Preferences…"), &window);
        preferences->setObjectName("showPreferences");
        QObject::connect(preferences, &QAction::triggered, &window, commands.showPreferences);
    }

    QMenu* view = bar->addMenu(QObject::tr("&View"));
    QAction* toolbar = view->addAction(QObject::tr("Hide Toolbar"));
    QObject::connect(toolbar, &QAction::triggered, &window, [&window, toolbar] {
        const bool hide = window.toolbar()->isVisibleTo(&window);
        window.toolbar()->setVisible(!hide);
        toolbar->setText(hide ? QObject::tr("Show Toolbar") : QObject::tr("Hide Toolbar"));
    });

    QMenu* help = bar->addMenu(QObject::tr("&Help"));
    help->addAction(QObject::tr("Help"), &window,
                    [&window, open = commands.openHelp] { open(&window, QString()); });
    help->addAction(QObject::tr("Search Syntax"), &window,
                    [&window, open = commands.openHelp] { open(&window, "search-syntax"); });
    help->addSeparator();
    help->addAction(QObject::tr("Check for Updates…"), &window,
                    [&window, check = commands.checkForUpdates] { check(&window); });
    QAction* about = help->addAction(QObject::tr("About Korvane"), &window,
                                     [&window, show = commands.about] { show(&window); });
    about->setMenuRole(QAction::AboutRole);
}

}  // namespace korvane
