#include "Korvane/notebooks/AddToNotebookMenu.h"

#include <algorithm>
#include <exception>

#include "Korvane/notebooks/NamedChange.h"
#include "Korvane/shared/MenuTitle.h"
#include "KorvaneKit/notebooks/Folder.h"
#include "KorvaneKit/platform/Logger.h"

namespace korvane {

namespace {

const QString notebookIcon = QStringLiteral("text-x-generic");

// The user's locale does not change while the application runs; one collator serves every
// menu.
const LocalizedStandardComparison& comparison() {
    static const LocalizedStandardComparison shared;
    return shared;
}

void sortForReading(std::vector<std::shared_ptr<Notebook>>& notebooks) {
    const LocalizedStandardComparison& names = comparison();
    std::stable_sort(notebooks.begin(), notebooks.end(), [&names](const auto& a, const auto& b) {
        return names.compare(a->name(), b->name()) < 0;
    });
}

MenuEntry notebookEntry(const std::shared_ptr<Notebook>& notebook,
                        const std::function<void(const std::shared_ptr<Notebook>&)>& choose) {
    MenuEntry entry;
    entry.title = menuTitle(notebook->name());
    entry.icon = notebookIcon;
    entry.action = [choose, notebook] { choose(notebook); };
    return entry;
}

}  // namespace

AddToNotebookMenu::AddToNotebookMenu(NotebookStore& store, Action action)
    : store_(store), action_(std::move(action)) {}

QString AddToNotebookMenu::title() {
    //: Menu (and its tool tip) that adds the selected commands to a notebook
    return tr("Add to Notebook");
}

QString AddToNotebookMenu::iconRole() {
    return QStringLiteral("document-new");
}

std::vector<MenuEntry> AddToNotebookMenu::entries() const {
    // The entries outlive this object (a menu keeps them while it is open): they hold copies.
    const AddToNotebookMenu menu(store_, action_);
    const auto choose = [menu](const std::shared_ptr<Notebook>& notebook) {
        menu.choose(notebook);
    };

    std::vector<MenuEntry> entries;
    MenuEntry create;
    //: Entry of the Add to Notebook menu that adds to a notebook made for it
    create.title = tr("New Notebook");
    create.icon = iconRole();
    create.action = [menu] { menu.addToNewNotebook(); };
    entries.push_back(std::move(create));

    std::vector<MenuEntry> groups;
    for (const auto& folder : store_.fetch<Folder>({}, {sortByNameCodePoints<Folder>()})) {
        std::vector<std::shared_ptr<Notebook>> notebooks;
        for (const auto& notebook : folder->notebooks()) {
            if (!notebook->trashed()) {
                notebooks.push_back(notebook);
            }
        }
        if (notebooks.empty()) {
            continue;
        }
        sortForReading(notebooks);
        MenuEntry group;
        group.kind = MenuEntry::Kind::submenu;
        group.title = menuTitle(folder->name());
        group.icon = QStringLiteral("folder");
        for (const auto& notebook : notebooks) {
            group.children.push_back(notebookEntry(notebook, choose));
        }
        groups.push_back(std::move(group));
    }
    auto topLevel =
        store_.fetch<Notebook>(Notebook::rootPredicate(), {sortByNameCodePoints<Notebook>()});
    sortForReading(topLevel);

    if (!groups.empty() || !topLevel.empty()) {
        entries.push_back(MenuEntry::separator());
    }
    for (auto& group : groups) {
        entries.push_back(std::move(group));
    }
    for (const auto& notebook : topLevel) {
        entries.push_back(notebookEntry(notebook, choose));
    }
    if (!store_.isAvailable()) {
        for (auto& entry : entries) {
            entry.enabled = entry.kind == MenuEntry::Kind::separator;
            for (auto& child : entry.children) {
                child.enabled = false;
            }
        }
    }
    return entries;
}

void AddToNotebookMenu::choose(const std::shared_ptr<Notebook>& notebook) const {
    // A notebook deleted for good while the menu was open would take rows into nowhere.
    if (notebook->isInserted() && action_ && store_.isAvailable()) {
        action_(notebook);
    }
}

void AddToNotebookMenu::addToNewNotebook() const {
    const auto report = [](const std::string& error) {
        Logger::application().error("failed to add to the new notebook. {}", Public(error));
    };
    if (!store_.isAvailable()) {
        report(store_.unavailableMessage());
        return;
    }
    try {
        store_.transaction(
            [this] {
                //: Default name of a new notebook
                auto notebook = std::make_shared<Notebook>(tr("Notebook").toStdString());
                store_.insert(notebook);
                if (action_) {
                    action_(notebook);
                }
            },
            [report](const std::optional<NotebookStoreError>& error) {
                if (error) {
                    report(error->what());
                }
            });
    } catch (const std::exception& error) {
        report(error.what());
    }
}

AddToNotebookMenu::Action AddToNotebookMenu::appendingCommands(NotebookStore& store,
                                                               std::vector<std::string> commands) {
    return [&store, commands = std::move(commands)](const std::shared_ptr<Notebook>& notebook) {
        //: Undo action name for adding commands from History to a notebook; shown in the Edit
        //: menu as "Undo …" and "Redo …"
        performNamedChange(store, tr("Add to Notebook"),
                           [&] { appendCommandRows(commands, notebook, store); });
    };
}

}  // namespace korvane
