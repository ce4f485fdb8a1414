/*
 * Defines the notebook scenes, each of which builds a main window over its own notebook store and
 * then drives the window into one state for its picture. sceneStore makes each store in a new
 * subfolder of one temporary directory and keeps it in a static list until the application ends.
 * It also records the store's file path, so a scene can reach the file directly. notebooksWindow
 * fills the store with a fixed fixture, and the steps that showing returns navigate to a
 * collection and a notebook. Most scenes start that way, then add rows, open sheets or popups, or
 * make saves fail.
 */
#include "Screenshots/NotebookScenes.h"

#include <sys/resource.h>

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <list>
#include <map>

#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QToolButton>

#include "Korvane/notebooks/views/FillPlaceholdersSheet.h"
#include "Korvane/notebooks/views/NotebookEditorView.h"
#include "Korvane/notebooks/views/NotebookRowEditor.h"
#include "Korvane/notebooks/views/NotebookSaveFailureBar.h"
#include "Korvane/notebooks/views/NotebooksPage.h"
#include "Korvane/shared/views/InlineRenameField.h"
#include "Korvane/shell/views/MainWindow.h"
#include "Korvane/shell/views/SearchPopupSheet.h"
#include "KorvaneKit/notebooks/Folder.h"
#include "KorvaneKit/storage/Database.h"
#include "Screenshots/SceneSupport.h"

namespace korvane::screenshots {

namespace {

// The notebook scenes edit their notebooks, so each gets a store of its own; the stores live
// until the application ends, past the windows drawn over them.
std::list<ApplicationNotebooks>& sceneStores() {
    // A std::list keeps every element at one address as more are added. References returned by
    // sceneStore and the addresses keyed in sceneStorePaths therefore stay valid.
    static std::list<ApplicationNotebooks> stores;
    // The lambda runs only on the first call. It registers a post routine that clears the list
    // when the application object is destroyed.
    static const bool cleared = [] {
        qAddPostRoutine([] { sceneStores().clear(); });
        return true;
    }();
    (void)cleared;
    return stores;
}

// Where each scene's store lies.
std::map<const NotebookStore*, std::filesystem::path>& sceneStorePaths() {
    // Keyed by the address of each store's NotebookStore. Entries are never erased, so only
    // lookups made with a live store are meaningful.
    static std::map<const NotebookStore*, std::filesystem::path> paths;
    return paths;
}

std::shared_ptr<NotebookRow> addRow(NotebookStore& store, const std::shared_ptr<Notebook>& notebook,
                                    NotebookRowType type, const std::string& text) {
    // The position is notebook->rows().size() read before setNotebook attaches this row. The row
    // is inserted into the store first and then attached to the notebook.
    auto row =
        std::make_shared<NotebookRow>(static_cast<int64_t>(notebook->rows().size()), text, type);
    store.insert(row);
    row->setNotebook(notebook);
    return row;
}

// Folder "Ops" with "Deploy" (a note, commands with a placeholder, a link) and "Rollback",
// "Scratch" in no folder, "Empty" without rows and "Old stuff" in Recently Deleted.
void writeNotebookFixture(NotebookStore& store) {
    // Everything is inserted in one performChange. The {{host}} in Deploy's command and link rows
    // matches the Placeholder named host attached to Deploy. Deploy's fifth row is an empty note.
    store.performChange([&store] {
        auto ops = std::make_shared<Folder>("Ops");
        store.insert(ops);
        auto deploy = std::make_shared<Notebook>("Deploy");
        store.insert(deploy);
        deploy->setFolder(ops);
        addRow(store, deploy, NotebookRowType::note,
               "Check **staging** first, then `make deploy`.\n~~Ask in #ops~~ Not needed any more; "
               "see [the runbook](https://example.com/runbook).");
        addRow(store, deploy, NotebookRowType::command, "ssh {{host}}");
        addRow(store, deploy, NotebookRowType::command,
               "cd /srv/app && git pull --ff-only && make deploy ENV=production");
        addRow(store, deploy, NotebookRowType::link, "https://{{host}}/status");
        addRow(store, deploy, NotebookRowType::note, "");
        auto host = std::make_shared<Placeholder>("host", "example");
        store.insert(host);
        host->setNotebook(deploy);
        auto rollback = std::make_shared<Notebook>("Rollback");
        store.insert(rollback);
        rollback->setFolder(ops);
        addRow(store, rollback, NotebookRowType::command, "kubectl rollout undo deploy/api");
        auto scratch = std::make_shared<Notebook>("Scratch");
        store.insert(scratch);
        addRow(store, scratch, NotebookRowType::note, "Ideas for *later*");
        // Empty gets neither rows nor a folder.
        store.insert(std::make_shared<Notebook>("Empty"));
        auto old = std::make_shared<Notebook>("Old stuff");
        store.insert(old);
        addRow(store, old, NotebookRowType::command, "crontab -l");
        // Old stuff is trashed after its command row is added, so it appears under Recently
        // Deleted with that row.
        old->setTrashed(true);
    });
}

// When usable is false, the store sits over a damaged file and no fixture is written.
std::unique_ptr<QWidget> notebooksWindow(SceneContext& context, bool usable = true) {
    ApplicationNotebooks& notebooks = sceneStore(usable);
    if (usable) {
        writeNotebookFixture(notebooks.store());
    }
    // The Placeholders inspector starts closed unless a scene opens it.
    context.defaults.remove(QString::fromLatin1(PlaceholdersModel::inspectorKey));
    auto window = std::make_unique<MainWindow>(context.dataService, notebooks, context.defaults,
                                               nullptr, context.clock);
    window->startup().setLoginItemSwitch([](bool) {});
    return window;
}

// Returns the id of the first folder with that name, or an empty string when no folder matches.
std::string folderNamed(NotebookStore& store, const std::string& name) {
    for (const auto& folder : store.fetch<Folder>()) {
        if (folder->name() == name) {
            return folder->id();
        }
    }
    return {};
}

// Shows `collection` and, when named, selects the notebook `name` in the list.
void showNotebook(MainWindow& window, const NotebookNavigationItem& collection,
                  const std::string& name) {
    settle([&] { return window.model().totalHistoryCount().has_value(); });
    window.model().setSelectedItem(NavigationItem::notebook(collection));
    NotebooksPage& page = *window.notebooksPageView();
    // An empty name matches no fixture notebook, which is how scenes leave nothing selected.
    for (int row = 0; row < page.model().rowCount(); ++row) {
        if (page.model().notebookAt(row)->name() == name) {
            page.notebookList()->setCurrentIndex(page.model().index(row));
        }
    }
    settle([] { return true; });
}

// Reaches the store through the notebooks page model, so it is the store this window was built
// over.
NotebookStore& storeOf(MainWindow& window) {
    return window.notebooksPageView()->model().store();
}

std::function<void(QWidget&, SceneContext&)> showing(NotebookNavigationItem collection,
                                                     std::string name, bool editing = false) {
    // The returned step captures its arguments by value. For a folder collection, the folder's
    // name is replaced by its id, looked up in this window's store, so scenes can name a folder
    // before any store exists.
    return [collection, name, editing](QWidget& widget, SceneContext&) {
        auto& window = static_cast<MainWindow&>(widget);
        NotebookNavigationItem shown = collection;
        if (shown.kind == NotebookNavigationItem::Kind::folder) {
            shown.folder = folderNamed(storeOf(window), shown.folder);
        }
        showNotebook(window, shown, name);
        if (editing) {
            if (NotebookEditorView* editor = window.notebooksPageView()->editor()) {
                editor->model().setEditing(true);
                // Editing selects the second row, which is Deploy's ssh {{host}} command. at()
                // throws if the notebook has fewer than two rows.
                editor->model().setSelectedRowIds({editor->model().rows().at(1)->id()});
                settle([] { return true; });
            }
        }
    };
}

// Adds a notebook whose name and rows hold HTML tags, Markdown links and an image, a script tag
// inside a command, and a link without a scheme. It then shows that notebook so the picture
// records how each view renders such text.
void hostile(QWidget& widget, SceneContext& context) {
    auto& window = static_cast<MainWindow&>(widget);
    NotebookStore& store = storeOf(window);
    store.performChange([&store] {
        auto notebook = std::make_shared<Notebook>("<img src=x> & <b>y</b>");
        store.insert(notebook);
        addRow(store, notebook, NotebookRowType::note,
               "<b>x</b> *y* <a href=\"https://e.vil\">z</a>");
        addRow(store, notebook, NotebookRowType::note,
               "# x stays as typed\n![image](http://e.vil/p.png)");
        addRow(store, notebook, NotebookRowType::command, "echo '<script>alert(1)</script>'");
        addRow(store, notebook, NotebookRowType::link, "example.com/no-scheme");
    });
    // The name passed here must equal the inserted notebook's name for it to be selected.
    showing(NotebookNavigationItem::all(), "<img src=x> & <b>y</b>")(widget, context);
}

void noMatch(QWidget& widget, SceneContext& context) {
    showing(NotebookNavigationItem::all(), {})(widget, context);
    // No fixture notebook matches this text, so the list is empty.
    static_cast<MainWindow&>(widget).model().setNotebooksSearchText(QStringLiteral("zzz"));
    settle([] { return true; });
}

void searchPopup(QWidget& widget, SceneContext& context) {
    showing(NotebookNavigationItem::all(), "Deploy")(widget, context);
    auto& window = static_cast<MainWindow&>(widget);
    window.model().setNotebooksSearchText(QStringLiteral("de"));
    window.toolbar()->hide();
    window.requestSearch();
    // If no sheet has appeared, the scene returns with the window as it is.
    settle([&window] { return window.searchPopupSheet() != nullptr; });
    SearchPopupSheet* sheet = window.searchPopupSheet();
    if (sheet == nullptr) {
        return;
    }
    // As embedMenu does for menus, this turns the sheet into a non-modal child of the window, so
    // it lands in the window's picture. The object name limits the style sheet's background and
    // border to the sheet alone.
    sheet->setWindowModality(Qt::NonModal);
    sheet->setObjectName(QStringLiteral("searchSheet"));
    sheet->setAutoFillBackground(true);
    sheet->setStyleSheet(QStringLiteral(
        "#searchSheet { background: palette(window); border: 1px solid palette(mid); }"));
    sheet->setParent(&widget, Qt::Widget);
    sheet->adjustSize();
    sheet->show();
    sheet->raise();
    // The width is fixed at maximumSide and the height at the sheet's hint, and the sheet is
    // centred 80 pixels from the top. For example, a 1000-pixel window and a 600-pixel sheet give
    // x 200.
    sheet->resize(SearchPopupSheet::maximumSide, sheet->sizeHint().height());
    sheet->move((widget.width() - sheet->width()) / 2, 80);
}

// "Deploy" with the Placeholders inspector open: its hint and two placeholders.
void placeholders(QWidget& widget, SceneContext& context) {
    // Set before Deploy is shown, so its editor opens with the inspector. notebooksWindow removed
    // this key when the window was built.
    context.defaults.setValue(QString::fromLatin1(PlaceholdersModel::inspectorKey), true);
    auto& window = static_cast<MainWindow&>(widget);
    NotebookStore& store = storeOf(window);
    showing(NotebookNavigationItem::inFolder("Ops"), "Deploy")(widget, context);
    NotebookEditorView* editor = window.notebooksPageView()->editor();
    if (editor == nullptr) {
        return;
    }
    // Attaches a second placeholder, user, to the open notebook alongside the fixture's host.
    store.performChange([&store, editor] {
        auto user = std::make_shared<Placeholder>("user", "deploy");
        store.insert(user);
        user->setNotebook(editor->model().notebook());
    });
    settle([] { return true; });
}

// The Fill In Placeholders sheet of a command with three placeholders, one typed in.
void fillSheet(QWidget& widget, SceneContext& context) {
    showing(NotebookNavigationItem::inFolder("Ops"), "Deploy")(widget, context);
    NotebookEditorView* editor = static_cast<MainWindow&>(widget).notebooksPageView()->editor();
    if (editor == nullptr) {
        return;
    }
    // The template holds three placeholders, the third written with spaces inside its braces. The
    // sheet starts from the editor's current placeholder values.
    auto* sheet =
        new FillPlaceholdersSheet("ssh {{user}}@{{host}} 'sudo systemctl restart {{ service }}'",
                                  editor->model().placeholderValues(), &widget);
    // Pictured inside the window it opens over.
    sheet->setWindowModality(Qt::NonModal);
    sheet->setParent(&widget, Qt::Widget);
    sheet->setObjectName(QStringLiteral("fillSheet"));
    sheet->setAutoFillBackground(true);
    sheet->setStyleSheet(QStringLiteral(
        "#fillSheet { background: palette(window); border: 1px solid palette(mid); }"));
    // The first field's text and the model's user value are both set to deploy, so field and model
    // agree.
    sheet->fields().at(0)->setText(QStringLiteral("deploy"));
    sheet->model().setValue(QStringLiteral("user"), QStringLiteral("deploy"));
    sheet->show();
    // The sheet is at least 480 pixels wide and is centred horizontally, 90 pixels down.
    sheet->resize(std::max(480, sheet->sizeHint().width()), sheet->sizeHint().height());
    sheet->move((widget.width() - sheet->width()) / 2, 90);
    sheet->raise();
}

// The store's message names the scene's temporary folder: shown as the usual place instead,
// so that the picture is the same every time.
void showUsualStorePath(QLabel* message) {
    // Matches a double-quoted path ending in /data.store and keeps data.store as group 1. For
    // example, "…/notebooks3/data.store" becomes the same file under
    // /home/user/.local/share/korvane/Korvane. Text with no such path is left unchanged.
    static const QRegularExpression temporary(QStringLiteral("\"[^\"]*/(data\\.store)\""));
    message->setText(message->text().replace(
        temporary, QStringLiteral("\"/home/user/.local/share/korvane/Korvane/\\1\"")));
}

// Rewrites the message of the page's unavailable pane.
void showUsualStorePath(MainWindow& window) {
    showUsualStorePath(window.notebooksPageView()->unavailablePane()->message());
}

// While it lives, this process cannot make a file grow, as on a full disk: a write fails
// (SIGXFSZ is ignored) instead of ending the program.
class NoRoomForWrites {
  public:
    // The current limit is saved, and SIGXFSZ is ignored before the soft file-size limit drops to
    // zero. Any write that grows a file then fails with an error instead of a signal. The hard
    // limit is left as it was, so the destructor can restore the saved soft limit.
    NoRoomForWrites() {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved_;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    // Restores the size limit first, then the signal handler in force before construction.
    ~NoRoomForWrites() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    // Copies are deleted so that the saved limit and handler are restored exactly once.
    NoRoomForWrites(const NoRoomForWrites&) = delete;
    NoRoomForWrites& operator=(const NoRoomForWrites&) = delete;

  private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

// Uses the window over the damaged store: no notebook is selected, and the unavailable message
// shows the usual path.
void unavailable(QWidget& widget, SceneContext& context) {
    showing(NotebookNavigationItem::all(), {})(widget, context);
    showUsualStorePath(static_cast<MainWindow&>(widget));
}

// "Deploy" open when a save finds the store damaged: its latest change can only be copied.
void unsaved(QWidget& widget, SceneContext& context) {
    auto& window = static_cast<MainWindow&>(widget);
    showing(NotebookNavigationItem::inFolder("Ops"), "Deploy")(widget, context);
    NotebookStore& store = storeOf(window);
    bool saved = false;
    // A first save is awaited so the fixture is on disk before the file is changed outside the
    // store.
    store.save([&saved](const auto&) { saved = true; });
    settle([&saved] { return saved; });
    NotebookEditorView* editor = window.notebooksPageView()->editor();
    if (editor == nullptr) {
        return;
    }
    // A newer version of Korvane took the file over meanwhile.
    Database newer(sceneStorePaths().at(&store), false);
    newer.openDatabase();
    newer.execute("PRAGMA user_version = 3");
    newer.closeDatabase();
    // Changing the first row's text leaves an unsaved change for the next save to carry.
    editor->model().rows().front()->setText("Check **staging** first, then `make deploy`.");
    store.save();
    // That save leaves the store unavailable, and the scene waits for this before rewriting the
    // message's path.
    settle([&store] { return !store.isAvailable(); });
    showUsualStorePath(window);
}

// "Deploy" open while saves fail on a full disk: the bar over the page names the file and
// the notebook and offers to copy it; the notebooks can still be changed.
void saveFailed(QWidget& widget, SceneContext& context) {
    auto& window = static_cast<MainWindow&>(widget);
    showing(NotebookNavigationItem::inFolder("Ops"), "Deploy")(widget, context);
    NotebookStore& store = storeOf(window);
    bool saved = false;
    store.save([&saved](const auto&) { saved = true; });
    settle([&saved] { return saved; });
    NotebookEditorView* editor = window.notebooksPageView()->editor();
    if (editor == nullptr) {
        return;
    }
    {
        // The limit applies only inside this block. The save started here is awaited before the
        // block ends, so it is the only write that fails and later writes succeed.
        const NoRoomForWrites full;
        editor->model().rows().front()->setText("Check **staging** first, then `make deploy`.");
        bool failed = false;
        store.save([&failed](const auto&) { failed = true; });
        settle([&failed] { return failed; });
    }
    // The failure bar is awaited after the limit has been lifted, and its message then gets the
    // usual path.
    settle([&window] { return window.saveFailureBar()->isVisible(); });
    showUsualStorePath(window.saveFailureBar()->message());
}

// The editing mode of "Deploy": the add buttons follow its last row.
void editingAddRow(QWidget& widget, SceneContext& context) {
    showing(NotebookNavigationItem::inFolder("Ops"), "Deploy")(widget, context);
    if (NotebookEditorView* editor =
            static_cast<MainWindow&>(widget).notebooksPageView()->editor()) {
        // Editing mode is turned on with no row selected.
        editor->model().setEditing(true);
        settle([] { return true; });
    }
}

// The name field open on "Scratch" in All Notebooks, a new name typed.
void renameInList(QWidget& widget, SceneContext& context) {
    // Deploy is selected first, and then Scratch's row is put into edit, which opens a rename
    // field in the list's viewport.
    showing(NotebookNavigationItem::all(), "Deploy")(widget, context);
    NotebooksPage& page = *static_cast<MainWindow&>(widget).notebooksPageView();
    for (int row = 0; row < page.model().rowCount(); ++row) {
        if (page.model().notebookAt(row)->name() == "Scratch") {
            page.notebookList()->edit(page.model().index(row));
        }
    }
    settle([] { return true; });
    // findChild returns the first rename field it finds. The field's text and the model's draft
    // are set to the same name.
    if (auto* field = page.notebookList()->viewport()->findChild<InlineRenameField*>()) {
        field->setText(QStringLiteral("Scratch pad"));
        field->model().setDraft(field->text());
    }
}

// Right after New Folder: the new folder selected in the sidebar, its name field open.
void newFolder(QWidget& widget, SceneContext& context) {
    showing(NotebookNavigationItem::all(), {})(widget, context);
    // Every tool button of the window with this accessible name is clicked.
    for (QToolButton* button : widget.findChildren<QToolButton*>()) {
        if (button->accessibleName() == QStringLiteral("New Folder")) {
            button->click();
        }
    }
    settle([] { return true; });
}

// Viewing "Deploy" right after its first command was copied with its button.
void commandCopy(QWidget& widget, SceneContext& context) {
    showing(NotebookNavigationItem::inFolder("Ops"), "Deploy")(widget, context);
    NotebookEditorView* editor = static_cast<MainWindow&>(widget).notebooksPageView()->editor();
    if (editor == nullptr) {
        return;
    }
    NotebookRowList* list = editor->rowList();
    // Row 1 is Deploy's first command. The press goes to the centre of the copy-button rectangle
    // that the delegate computes for that row, in viewport coordinates, with a matching global
    // position. Only a press is sent, with no release.
    const QRect row = list->visualRect(list->model()->index(1, 0));
    const QPointF point = NotebookRowDelegate::copyButtonRect(row).center();
    QMouseEvent press(QEvent::MouseButtonPress, point, list->viewport()->mapToGlobal(point),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &press);
    settle([] { return true; });
}

// A notebook holding a 200,000-character command, viewed.
void longCommand(QWidget& widget, SceneContext& context) {
    auto& window = static_cast<MainWindow&>(widget);
    NotebookStore& store = storeOf(window);
    std::string command = "tar -czf backup.tar.gz";
    // Appends file arguments until the command reaches 200,000 characters, so the last append can
    // take it a little past that.
    for (int file = 0; command.size() < 200'000; ++file) {
        command += " /srv/app/data/file-" + std::to_string(file) + ".json";
    }
    // The captured command is copied into the row, and the notebook is created in no folder.
    store.performChange([&store, &command] {
        auto notebook = std::make_shared<Notebook>("Backup");
        store.insert(notebook);
        addRow(store, notebook, NotebookRowType::note, "Everything under */srv/app/data*:");
        addRow(store, notebook, NotebookRowType::command, command);
        addRow(store, notebook, NotebookRowType::command, "ls -lh backup.tar.gz");
    });
    showing(NotebookNavigationItem::all(), "Backup")(widget, context);
}

// A notebook of `rows` in no folder, shown in All Notebooks.
NotebookEditorView* showNew(QWidget& widget, SceneContext& context, const std::string& name,
                            const std::vector<std::pair<NotebookRowType, std::string>>& rows) {
    // Returns the page's editor after showing, which can be null, so each caller checks it.
    auto& window = static_cast<MainWindow&>(widget);
    NotebookStore& store = storeOf(window);
    store.performChange([&] {
        auto notebook = std::make_shared<Notebook>(name);
        store.insert(notebook);
        for (const auto& [type, text] : rows) {
            addRow(store, notebook, type, text);
        }
    });
    showing(NotebookNavigationItem::all(), name)(widget, context);
    return window.notebooksPageView()->editor();
}

// Joins prefix1 to prefixN with newlines, with none at the end. For example, numbered("Step ", 3)
// gives "Step 1\nStep 2\nStep 3", and a count of 0 gives an empty string.
std::string numbered(const std::string& prefix, int count) {
    std::string text;
    for (int line = 1; line <= count; ++line) {
        text += (line > 1 ? "\n" : "") + prefix + std::to_string(line);
    }
    return text;
}

// Rows added while typing, as Ctrl+Shift+N and Ctrl+Shift+C add them: a note, a command, a
// 15-line note, then a command in the middle; still editing, the caret in the last one.
void editingManyRows(QWidget& widget, SceneContext& context) {
    NotebookEditorView* editor = showNew(widget, context, "Steps", {});
    if (editor == nullptr) {
        return;
    }
    editor->model().setEditing(true);
    // Each add asks the model for a row of that type, waits until focus sits in an empty
    // NotebookRowEditor for the model's focused row, and then types into it. If that never
    // happens, the text goes to whichever NotebookRowEditor has focus, or nowhere.
    const auto add = [editor](NotebookRowType type, const QString& text) {
        editor->model().addRow(type);
        const auto typed = [editor] {
            const auto* field = qobject_cast<NotebookRowEditor*>(QApplication::focusWidget());
            return field != nullptr && field->row()->id() == editor->model().focusedRowId() &&
                   field->toPlainText().isEmpty();
        };
        settle(typed);
        if (auto* field = qobject_cast<NotebookRowEditor*>(QApplication::focusWidget())) {
            field->insertPlainText(text);
        }
    };
    add(NotebookRowType::note, QStringLiteral("top note"));
    add(NotebookRowType::note, QStringLiteral("Step 7"));
    add(NotebookRowType::command, QStringLiteral("ssh web1"));
    add(NotebookRowType::command, QStringLiteral("uptime"));
    add(NotebookRowType::note, QString::fromStdString(numbered("Step ", 15)));
    // The final command is added while the second row is selected.
    editor->model().setSelectedRowIds({editor->model().rows().at(1)->id()});
    add(NotebookRowType::command, QStringLiteral("sudo systemctl restart app"));
    // No caret: it blinks, and the picture is the same every time.
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }
    // Scrolls back to the top so the picture starts at the first row.
    editor->rowList()->verticalScrollBar()->setValue(0);
    settle([] { return true; });
}

// A 40-line note, viewed: every line is drawn.
void longNote(QWidget& widget, SceneContext& context) {
    // The 40 numbered lines are followed by one command row.
    showNew(widget, context, "Checklist",
            {{NotebookRowType::note, numbered("Check item ", 40)},
             {NotebookRowType::command, "make release"}});
}

std::string longParagraph() {
    std::string text = "Before a release, ";
    // Appends numbered clauses until the text reaches 2,900 characters, as one paragraph without
    // line breaks.
    for (int part = 0; text.size() < 2900; ++part) {
        text += "check that the staging host " + std::to_string(part) +
                " answers, that its disk has room and that the last backup finished; ";
    }
    return text;
}

// Editing a note of one paragraph of 2,900 characters: its field at the most lines a field
// grows to, with its scroll bar.
void editingLongParagraph(QWidget& widget, SceneContext& context) {
    NotebookEditorView* editor =
        showNew(widget, context, "Release",
                {{NotebookRowType::note, longParagraph()}, {NotebookRowType::command, "make"}});
    if (editor == nullptr) {
        return;
    }
    editor->model().setEditing(true);
    // Waits until editing mode has created the first row's editor.
    settle([editor] { return editor->rowEditor(0) != nullptr; });
    if (NotebookRowEditor* field = editor->rowEditor(0)) {
        // Scrolled to its end, as typing leaves it; no caret, which blinks.
        field->moveCursor(QTextCursor::End);
        // Moving the cursor to the end and keeping it visible scrolls the field to its last lines.
        field->ensureCursorVisible();
    }
    settle([] { return true; });
}

// A name holding a line break and a tab, as another machine or the old tables may deliver.
void listOddName(QWidget& widget, SceneContext& context) {
    // The notebook's name holds a newline and a tab, and its note holds a newline.
    showNew(widget, context, "Deploy\nsteps\tfor prod",
            {{NotebookRowType::note, "First line\nsecond line"}});
}

}  // namespace

ApplicationNotebooks& sceneStore(bool usable, std::chrono::milliseconds autosaveDelay) {
    // One temporary directory holds every store and is removed when it is destroyed at program
    // end. Each store gets a subfolder named notebooks plus the number of stores made so far, so
    // the third call uses notebooks2.
    static QTemporaryDir folder;
    std::list<ApplicationNotebooks>& stores = sceneStores();
    const std::string name = "notebooks" + std::to_string(stores.size());
    std::filesystem::path path = folder.filePath(QString::fromStdString(name)).toStdString();
    std::filesystem::create_directories(path);
    if (!usable) {
        // Random bytes over the store, as a damaged disk leaves it.
        std::ofstream(path / "data.store", std::ios::binary) << std::string(5000, '\x5a');
    }
    // Each store gets its file path and autosave delay. Its NotebookStore's address is keyed to
    // that path, and the call waits until the store reports it has loaded.
    ApplicationNotebooks& store = stores.emplace_back(path / "data.store", autosaveDelay);
    sceneStorePaths()[&store.store()] = path / "data.store";
    settle([&store] { return store.isLoaded(); });
    return store;
}

// Every scene except notebooks-unavailable builds its window over the fixture. Each entry gives
// the picture's name, its size, the window builder and the step that drives the window.
std::vector<Scene> notebookScenes() {
    const auto window = [](SceneContext& context) { return notebooksWindow(context); };
    const NotebookNavigationItem ops = NotebookNavigationItem::inFolder("Ops");
    return {
        {"notebooks-ops", MainWindow::initialSize, window, showing(ops, "Deploy")},
        {"notebook-editing", MainWindow::initialSize, window, showing(ops, "Deploy", true)},
        {"notebook-empty", MainWindow::initialSize, window,
         showing(NotebookNavigationItem::root(), "Empty")},
        {"notebooks-no-match", MainWindow::initialSize, window, noMatch},
        {"notebook-none-selected", MainWindow::initialSize, window,
         showing(NotebookNavigationItem::all(), {})},
        {"notebook-recently-deleted", MainWindow::initialSize, window,
         showing(NotebookNavigationItem::recentlyDeleted(), "Old stuff")},
        {"notebook-hostile-text", MainWindow::initialSize, window, hostile},
        {"notebooks-unavailable", MainWindow::initialSize,
         [](SceneContext& context) { return notebooksWindow(context, false); }, unavailable},
        {"notebooks-unavailable-unsaved", MainWindow::initialSize, window, unsaved},
        // Only the save of the scene fails: no try again comes before the picture.
        {"notebook-save-failed", MainWindow::initialSize, window, saveFailed},
        {"notebook-editing-add-row", MainWindow::initialSize, window, editingAddRow},
        {"notebook-rename-in-list", MainWindow::initialSize, window, renameInList},
        {"sidebar-new-folder", MainWindow::initialSize, window, newFolder},
        {"notebook-command-copy", MainWindow::initialSize, window, commandCopy},
        {"notebook-long-command", MainWindow::initialSize, window, longCommand},
        {"notebooks-search-popup", MainWindow::initialSize, window, searchPopup},
        {"notebook-placeholders", MainWindow::initialSize, window, placeholders},
        {"notebook-fill-sheet", MainWindow::initialSize, window, fillSheet},
        {"notebook-editing-many-rows", MainWindow::initialSize, window, editingManyRows},
        {"notebook-long-note", MainWindow::initialSize, window, longNote},
        {"notebook-editing-long-paragraph", MainWindow::initialSize, window, editingLongParagraph},
        {"notebooks-list-odd-name", MainWindow::initialSize, window, listOddName},
    };
}

}  // namespace korvane::screenshots
