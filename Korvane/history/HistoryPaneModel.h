#pragma once

#include <QObject>
#include <QString>
#include <set>
#include <string>
#include <vector>

#include "Korvane/history/MenuEntry.h"
#include "Korvane/history/SearchViewModel.h"
#include "Korvane/inspector/LanguageModel.h"
#include "Korvane/support/UserDefaults.h"

namespace korvane {

// The History page's frame without the widgets: the two choices every window shares (the
// inspector column and compact rows, kept in the user defaults), the window subtitle, the
// Filter button's state and the content of the Filter menu and the list's context menu.
// Lives as long as the page; the window's search model outlives it.
class HistoryPaneModel : public QObject {
    Q_OBJECT

  public:
    static constexpr const char* inspectorKey = "search.inspector";
    static constexpr const char* compactViewKey = "search.compact.view";

    // `model` and `defaults` must outlive the pane model.
    HistoryPaneModel(SearchViewModel& model, UserDefaults& defaults, QObject* parent = nullptr);

    SearchViewModel& searchModel() { return model_; }

    // The model that explains commands; none (the default) offers no explanation. Must
    // outlive the pane model.
    void setLanguageModel(const LanguageModel* model) { languageModel_ = model; }
    // Whether "Explain Command…" is offered: the model can explain, is turned off or not ready
    // (the sheet then says why), but not when this build cannot explain at all.
    bool offersExplanation() const;
    // Whether the context menu offers "Add to Notebook" (a window with notebooks); not by
    // default.
    void setOffersNotebooks(bool offers) { offersNotebooks_ = offers; }

    // Shown in every window and kept across launches.
    bool isInspectorPresented() const;
    void setInspectorPresented(bool presented);
    bool compactView() const;
    void setCompactView(bool compact);

    // "In: ~/src, Session: …", one of its halves, or empty without either filter.
    QString subtitle() const;
    // A session, directory or date filter, or failed commands hidden; grouping is no filter.
    bool hasActiveFilter() const;
    // Over the results of a requested search (the tray's, say), which names only the text,
    // the session and the directory: "Filtered: Last 7 Days" while a date filter or hidden
    // failed commands narrow them; empty otherwise.
    QString requestedSearchNotice() const;
    // "cone.fill" with an active filter or grouping on, else "cone".
    QString filterIconName() const;
    // The only selected loaded row, if exactly one.
    std::optional<HistoryItem> inspectedItem() const;

    // The Filter menu: the two toggles, the Date menu, the removal of the session and
    // directory filters while set, and the filters by the only selected row.
    std::vector<MenuEntry> filterMenu();
    // The context menu of the loaded rows among `ids`; empty when none of them is loaded.
    std::vector<MenuEntry> contextMenu(const std::set<std::string>& ids);

    // The cleaned commands (directories) of `items` in their order, one per line, empty and
    // repeated ones included.
    static QString commandTexts(const std::vector<HistoryItem>& items);
    static QString workingDirectories(const std::vector<HistoryItem>& items);
    // What "Add to Notebook" adds for the rows `ids`: the cleaned command of each loaded one,
    // in list order, empty and repeated ones included.
    std::vector<std::string> notebookCommands(const std::set<std::string>& ids) const;

    // Searches the first page again 0.2 s from now (Refresh).
    void refresh() { model_.scheduleSearch(); }

  signals:
    void inspectorPresentedChanged();
    void compactViewChanged();
    // The subtitle, the Filter button's icon or the requested search's notice may have
    // changed.
    void filtersChanged();
    // A menu asked to put `text` on the clipboard as plain text.
    void copyRequested(const QString& text);
    // "Explain Command…" of the command `command`.
    void explainRequested(const QString& command);
    // "Delete from History" of the rows `ids` (as handed to the menu, loaded or not).
    void deletionRequested(const std::set<std::string>& ids);

  private:
    std::vector<MenuEntry> filterAllByMenu(const HistoryItem& item);

    SearchViewModel& model_;
    UserDefaults& defaults_;
    const LanguageModel* languageModel_ = nullptr;
    bool offersNotebooks_ = false;
};

}  // namespace korvane
