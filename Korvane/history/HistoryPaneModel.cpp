/*
 * Backs the History page's chrome without any widgets: it reads and writes the inspector and
 * compact-row choices in the user defaults, derives the subtitle, the Filter icon and the
 * requested-search notice from the search model's filters, and builds the Filter and context menus
 * as MenuEntry lists. Each menu action either calls a setter on the search model or emits a
 * request signal for the page to handle. The constructor forwards changes to its two defaults keys
 * as their own signals and relays every filter-related search-model signal as filtersChanged, so a
 * view can recompute the subtitle, icon and notice from one signal. No getter caches anything;
 * each reads the defaults or the search model anew.
 */
#include "Korvane/history/HistoryPaneModel.h"

#include <QStringList>

#include "Korvane/history/HistorySearchToken.h"
#include "Korvane/shared/MenuTitle.h"

namespace korvane {

HistoryPaneModel::HistoryPaneModel(SearchViewModel& model, UserDefaults& defaults, QObject* parent)
    : QObject(parent), model_(model), defaults_(defaults) {
    // The defaults report every change by key; only the two keys this model owns are forwarded,
    // and all other keys are ignored.
    connect(&defaults_, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == inspectorKey) {
            emit inspectorPresentedChanged();
        } else if (key == compactViewKey) {
            emit compactViewChanged();
        }
    });
    // All six signals collapse into filtersChanged because the subtitle, icon and notice each
    // depend on several of them. Grouping is included because it fills the Filter icon, and the
    // requested search is included because it decides whether the notice shows.
    for (auto signal :
         {&SearchViewModel::filterWorkingDirectoryChanged, &SearchViewModel::filterSessionIdChanged,
          &SearchViewModel::filterDateChanged, &SearchViewModel::hideFailedCommandsChanged,
          &SearchViewModel::groupDuplicateCommandsChanged,
          &SearchViewModel::requestedSearchChanged}) {
        connect(&model_, signal, this, &HistoryPaneModel::filtersChanged);
    }
}

bool HistoryPaneModel::isInspectorPresented() const {
    return defaults_.boolValue(inspectorKey);
}

void HistoryPaneModel::setInspectorPresented(bool presented) {
    defaults_.setValue(inspectorKey, presented);
}

bool HistoryPaneModel::compactView() const {
    return defaults_.boolValue(compactViewKey);
}

void HistoryPaneModel::setCompactView(bool compact) {
    defaults_.setValue(compactViewKey, compact);
}

QString HistoryPaneModel::subtitle() const {
    const QString& directory = model_.filterWorkingDirectory();
    const QString& session = model_.filterSessionId();
    // With both filters set, one combined line is shown, e.g. "In: ~/src, Session: …"; with only
    // one set, that filter's own title is shown, and with neither the subtitle is empty.
    if (!directory.isEmpty() && !session.isEmpty()) {
        //: Window subtitle with both filters; %1 is the directory, %2 the session
        return tr("In: %1, Session: %2")
            .arg(shownFilterDirectory(directory), shownFilterSession(session));
    }
    if (!directory.isEmpty()) {
        return directoryFilterTitle(directory);
    }
    if (!session.isEmpty()) {
        return sessionFilterTitle(session);
    }
    return {};
}

bool HistoryPaneModel::offersExplanation() const {
    // Without a language model nothing is offered; any unavailable reason other than notSupported
    // still offers the entry.
    return languageModel_ != nullptr &&
           languageModel_->unavailableReason() != ModelUnavailability::notSupported;
}

bool HistoryPaneModel::hasActiveFilter() const {
    return !model_.filterSessionId().isEmpty() || !model_.filterWorkingDirectory().isEmpty() ||
           model_.hideFailedCommands() || model_.filterDate().has_value();
}

QString HistoryPaneModel::requestedSearchNotice() const {
    if (!model_.isRequestedSearch()) {
        return {};
    }
    // The request set the text, the session and the directory; whatever else narrows its
    // results was chosen earlier in the window and would go unseen on a page opened for it.
    QStringList kept;
    // The date filter contributes its title, so a date filter plus hidden failures yields
    // "Filtered: <date title>, Failed Commands Hidden".
    if (const auto& date = model_.filterDate()) {
        kept << model_.title(*date);
    }
    if (model_.hideFailedCommands()) {
        //: Part of the line over a requested search's results: failed runs are left out
        kept << tr("Failed Commands Hidden");
    }
    // A requested search that nothing else narrows gets no notice line at all.
    if (kept.isEmpty()) {
        return {};
    }
    //: Line over the results of a search from the tray (or kovo search-ui); %1 lists the
    //: filters the window still applies, such as "Last 7 Days"
    return tr("Filtered: %1").arg(kept.join(QStringLiteral(", ")));
}

QString HistoryPaneModel::filterIconName() const {
    // Unlike hasActiveFilter, grouping duplicates also fills the icon.
    return hasActiveFilter() || model_.groupDuplicateCommands() ? QStringLiteral("cone.fill")
                                                                : QStringLiteral("cone");
}

std::optional<HistoryItem> HistoryPaneModel::inspectedItem() const {
    // The selected ids are resolved to items; any count but exactly one, including none, yields no
    // inspected item.
    auto selected = model_.itemsWithIDs(model_.selectedItemIDs());
    if (selected.size() != 1) {
        return std::nullopt;
    }
    return std::move(selected.front());
}

std::vector<MenuEntry> HistoryPaneModel::filterMenu() {
    std::vector<MenuEntry> entries;
    const bool group = model_.groupDuplicateCommands();
    const bool hide = model_.hideFailedCommands();
    // Each toggle captures the state seen when the menu was built and sets its negation, so the
    // icon, the checked flag and the action all agree with that moment.
    entries.push_back({MenuEntry::Kind::action,
                       tr("Group Duplicate Commands"),
                       group ? "rectangle.3.group.fill" : "rectangle.3.group",
                       true,
                       group,
                       [this, group] { model_.setGroupDuplicateCommands(!group); },
                       {}});
    entries.push_back({MenuEntry::Kind::action,
                       tr("Hide Failed Commands"),
                       hide ? "0.circle.fill" : "0.circle",
                       true,
                       hide,
                       [this, hide] { model_.setHideFailedCommands(!hide); },
                       {}});
    // Only the kind and the true flag are set on the Date entry; it has no title or action here.
    entries.push_back({MenuEntry::Kind::dateMenu, {}, {}, true, {}, {}, {}});

    const QString session = model_.filterSessionId();
    const QString directory = model_.filterWorkingDirectory();
    // The separator is added only when at least one removal entry follows it.
    if (!session.isEmpty() || !directory.isEmpty()) {
        entries.push_back(MenuEntry::separator());
        if (!session.isEmpty()) {
            //: Filter menu item; the session identifier follows
            entries.push_back({MenuEntry::Kind::action,
                               tr("Remove Filter by Session: ") +
                                   menuTitle(shownFilterSession(session).toStdString()),
                               "cone",
                               true,
                               {},
                               [this] { model_.setFilterSessionId({}); },
                               {}});
        }
        if (!directory.isEmpty()) {
            //: Filter menu item; the directory follows, with "~" for the home folder
            entries.push_back({MenuEntry::Kind::action,
                               tr("Remove Filter by Working Directory: ") +
                                   menuTitle(shownFilterDirectory(directory).toStdString()),
                               "cone",
                               true,
                               {},
                               [this] { model_.setFilterWorkingDirectory({}); },
                               {}});
        }
    }

    // The filter-by-selection entries appear only for exactly one selected item, and their
    // separator only when that item has a session or a directory.
    if (const auto item = inspectedItem()) {
        const auto itemSession = QString::fromStdString(item->sessionId());
        const auto itemDirectory = QString::fromStdString(item->pwdCleaned());
        if (!itemSession.isEmpty() || !itemDirectory.isEmpty()) {
            entries.push_back(MenuEntry::separator());
        }
        if (!itemSession.isEmpty()) {
            entries.push_back({MenuEntry::Kind::action,
                               tr("Filter All by Selected Session ID"),
                               "cone",
                               true,
                               {},
                               [this, itemSession] { model_.setFilterSessionId(itemSession); },
                               {}});
        }
        if (!itemDirectory.isEmpty()) {
            entries.push_back(
                {MenuEntry::Kind::action,
                 tr("Filter All by Selected Working Directory"),
                 "cone",
                 true,
                 {},
                 [this, itemDirectory] { model_.setFilterWorkingDirectory(itemDirectory); },
                 {}});
        }
    }
    return entries;
}

// Both entries are always listed; an item without a session or directory gets that entry with its
// flag false rather than being omitted.
std::vector<MenuEntry> HistoryPaneModel::filterAllByMenu(const HistoryItem& item) {
    const auto session = QString::fromStdString(item.sessionId());
    const auto directory = QString::fromStdString(item.pwdCleaned());
    return {
        {MenuEntry::Kind::action,
         tr("This Session"),
         {},
         !session.isEmpty(),
         {},
         [this, session] { model_.setFilterSessionId(session); },
         {}},
        {MenuEntry::Kind::action,
         tr("This Working Directory"),
         {},
         !directory.isEmpty(),
         {},
         [this, directory] { model_.setFilterWorkingDirectory(directory); },
         {}},
    };
}

std::vector<MenuEntry> HistoryPaneModel::contextMenu(const std::set<std::string>& ids) {
    // Ids that do not resolve to items are dropped; if none resolve, the menu is empty.
    const auto items = model_.itemsWithIDs(ids);
    if (items.empty()) {
        return {};
    }
    std::vector<MenuEntry> entries;
    // "Filter All By" needs a single item, so it is offered only then.
    if (items.size() == 1) {
        entries.push_back({MenuEntry::Kind::submenu,
                           tr("Filter All By"),
                           {},
                           true,
                           {},
                           {},
                           filterAllByMenu(items.front())});
        entries.push_back(MenuEntry::separator());
    }
    // The copy entries' flags are true when at least one item has a non-empty value; the copied
    // text still keeps a line for every item.
    const bool anyCommand = std::any_of(items.begin(), items.end(), [](const HistoryItem& item) {
        return !item.cmdCleaned().empty();
    });
    const bool anyDirectory = std::any_of(items.begin(), items.end(), [](const HistoryItem& item) {
        return !item.pwdCleaned().empty();
    });
    // The lambda holds its own copy of the resolved items, so the copy uses the rows as they were
    // when the menu was built.
    entries.push_back({MenuEntry::Kind::action,
                       tr("Copy Command"),
                       "edit-copy",
                       anyCommand,
                       {},
                       [this, items] { emit copyRequested(commandTexts(items)); },
                       {}});
    // Explanation works on a single command, so it is offered only for one item, and is flagged
    // off when that command is empty.
    if (items.size() == 1 && offersExplanation()) {
        const auto command = QString::fromStdString(items.front().cmdCleaned());
        entries.push_back({MenuEntry::Kind::action,
                           tr("Explain Command…"),
                           "sparkles",
                           !command.isEmpty(),
                           {},
                           [this, command] { emit explainRequested(command); },
                           {}});
    }
    entries.push_back(MenuEntry::separator());
    entries.push_back({MenuEntry::Kind::action,
                       tr("Copy Working Directory"),
                       {},
                       anyDirectory,
                       {},
                       [this, items] { emit copyRequested(workingDirectories(items)); },
                       {}});
    if (offersNotebooks_) {
        entries.push_back(MenuEntry::separator());
        //: Context menu of History: the menu that adds the selected commands to a notebook
        entries.push_back(
            {MenuEntry::Kind::notebookMenu, tr("Add to Notebook"), {}, true, {}, {}, {}});
    }
    entries.push_back(MenuEntry::separator());
    // Deletion emits the ids exactly as passed in, including any that did not resolve to items.
    entries.push_back({MenuEntry::Kind::action,
                       tr("Delete from History"),
                       "edit-delete",
                       true,
                       {},
                       [this, ids] { emit deletionRequested(ids); },
                       {}});
    return entries;
}

// One line per item, empty lines included: commands "ls", "" and "ls" give "ls\n\nls".
QString HistoryPaneModel::commandTexts(const std::vector<HistoryItem>& items) {
    QStringList lines;
    for (const auto& item : items) {
        lines.append(QString::fromStdString(item.cmdCleaned()));
    }
    return lines.join('\n');
}

std::vector<std::string> HistoryPaneModel::notebookCommands(
    const std::set<std::string>& ids) const {
    std::vector<std::string> commands;
    // The commands follow the order itemsWithIDs returns, with empty and duplicate ones kept.
    for (const auto& item : model_.itemsWithIDs(ids)) {
        commands.push_back(item.cmdCleaned());
    }
    return commands;
}

// Like commandTexts but for the cleaned directories: each item yields one line, even when its
// directory is empty.
QString HistoryPaneModel::workingDirectories(const std::vector<HistoryItem>& items) {
    QStringList lines;
    for (const auto& item : items) {
        lines.append(QString::fromStdString(item.pwdCleaned()));
    }
    return lines.join('\n');
}

}  // namespace korvane
