#pragma once

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <chrono>
#include <functional>
#include <vector>

#include "Korvane/history/FilterTip.h"
#include "Korvane/history/HistoryDataWatch.h"
#include "Korvane/history/HistoryDeleter.h"
#include "Korvane/history/HistoryListModel.h"
#include "Korvane/history/HistoryPaneModel.h"
#include "Korvane/history/views/HistoryListView.h"
#include "Korvane/inspector/views/CommandInspector.h"
#include "Korvane/shared/CopyFeedback.h"
#include "Korvane/shared/HorizontalSizeClass.h"

namespace korvane {

// The History page of a main window: its toolbar (Add to Notebook, Filter menu, Compact View,
// Details, Refresh; a compact pane keeps only Add to Notebook and Filter), the list of the
// loaded runs or, after a failed search, the failure view, and the inspector column. While it
// exists it keeps the list current with a data watch that also follows the window's activation.
// Made anew each time the window shows History; the window's search model with its list, selection
// and filters outlives it.
class HistoryPane : public QWidget {
    Q_OBJECT

  public:
    static constexpr int inspectorMinimumWidth = 280;
    static constexpr int inspectorInitialWidth = 340;
    static constexpr int inspectorMaximumWidth = 520;
    // The narrowest list whose rows still read as commands: with Details open, the window's
    // minimum width grows to keep it.
    static constexpr int listMinimumWidth = 380;

    // `model`, `defaults`, `tips` (null: no tips) and `deleter` (null: nothing is deleted)
    // must outlive the pane.
    HistoryPane(SearchViewModel& model, UserDefaults& defaults, Clock& clock = Clock::system(),
                TipsStore* tips = nullptr, HistoryDeleter* deleter = nullptr,
                QWidget* parent = nullptr);
    ~HistoryPane() override;

    HistoryPaneModel& paneModel() { return pane_; }
    QToolBar* toolbar() const { return toolbar_; }
    QToolButton* filterButton() const { return filterButton_; }
    QAction* compactViewAction() const { return compactView_; }
    QAction* detailsAction() const { return details_; }
    QAction* refreshAction() const { return refresh_; }
    // Compact while the pane is narrower than `compactWidthBelow`: the toolbar then leaves out
    // Compact View, Details and Refresh, whose shortcuts still work.
    HorizontalSizeClass sizeClass() const;
    QTreeView* list() const { return list_; }
    HistoryListView* historyList() const { return list_; }
    HistoryListModel& listModel() { return listModel_; }
    // The view centred over the list: progress, no results or no history; hidden otherwise.
    QWidget* listOverlay() const { return overlay_; }
    // "Filtered: …" over the results of a search from the tray while the window's own filters
    // narrow it; hidden otherwise.
    QLabel* requestedSearchNotice() const { return requestedSearchNotice_; }
    QProgressBar* overlayProgress() const { return overlayProgress_; }
    QLabel* overlayTitle() const { return overlayTitle_; }
    QLabel* overlayDescription() const { return overlayDescription_; }
    // The "Copied" badge at the bottom of the page, shown 1.5 s after a double-click copy.
    QWidget* copiedBadge() const { return badge_; }
    // "Deleting…" with a busy bar at the bottom of the page, shown while a confirmed deletion
    // has been under way for half a second (waiting for the database, say).
    QWidget* deletionProgress() const { return deleting_; }
    static constexpr std::chrono::milliseconds deletionProgressDelay{500};
    // Edit ▸ Copy of the selected runs (Ctrl+C in the list).
    QAction* copyAction() const { return copy_; }
    // The double-click copy: the non-empty commands of the loaded runs `ids`, newest first,
    // one per line, as plain text; shows the badge. Nothing happens without such a command.
    void copyCommands(const std::set<std::string>& ids);
    // Edit ▸ Copy: every selected command as plain text and as a list of commands.
    void copySelection();
    QWidget* failureView() const { return failure_; }
    QLabel* failureTitle() const { return failureTitle_; }
    QWidget* inspector() const { return inspector_; }
    // The inspector of the only selected run, shown in the column in its place.
    CommandInspector* commandInspector() const { return commandInspector_; }
    // The deletion dialog while it is open, else null.
    QMessageBox* deletionDialog() const { return deletionDialog_; }
    // Asks to delete the runs `ids` (the Delete key and "Delete from History").
    void requestDeletion(const std::set<std::string>& ids);
    // Deletes the selected runs after the confirmation (the Delete key in the list, Edit ▸
    // Delete); enabled while runs are selected and the pane can delete.
    QAction* deleteAction() const { return delete_; }
    // The filter tip under the Filter button while it shows, else null.
    QWidget* filterTipView() const { return filterTipView_; }
    // The context menu for the rows `ids`, as it opens on a right-click; null when empty.
    std::unique_ptr<QMenu> makeContextMenu(const std::set<std::string>& ids);
    // The Filter menu as it opens.
    std::unique_ptr<QMenu> makeFilterMenu();

    // The model that explains commands (must outlive the pane); none offers no explanation.
    void setLanguageModel(LanguageModel* model);
    // The explanation sheet while it is open, else null.
    QDialog* explainSheet() const { return explainSheet_; }

    // Builds the "Add to Notebook" menu that adds `commands`, owned by `parent`.
    using NotebookMenuFactory =
        std::function<QMenu*(std::vector<std::string> commands, QWidget* parent)>;
    // Offers "Add to Notebook" in the list's context menu and the inspector's actions, with
    // menus from `make`; none (the default) offers it nowhere.
    void setAddToNotebookMenu(NotebookMenuFactory make);
    // The inspector's "Add to Notebook" menu while it is open, else null.
    QMenu* inspectorNotebookMenu() const { return inspectorNotebookMenu_; }
    // The toolbar's "Add to Notebook" button, shown while notebooks are offered and enabled
    // while rows are selected and the notebooks can be used; its menu adds the selected
    // commands in list order.
    QToolButton* notebookButton() const { return notebookButton_; }
    // Whether the notebooks can be used; while they cannot, the toolbar's button is off and
    // its tool tip says `reason` (as the menus' "Add to Notebook" does).
    void setNotebooksAvailable(bool available, const QString& reason = {});
    // The toolbar's "Add to Notebook" menu while it is open, else null.
    QMenu* toolbarNotebookMenu() const { return toolbarNotebookMenu_; }

  public slots:
    // Shows the filter tip when it is eligible and has not shown during this start.
    void checkFilterTip();
    // Opens the explanation sheet for `command` ("Explain Command…" of the list and the
    // inspector), replacing one still open.
    void explainCommand(const QString& command);

  signals:
    // The window subtitle changed.
    void subtitleChanged();

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showContent();
    void showItems(const ItemsChange& change);
    void showOverlay();
    void placeOverlays();
    void showBadge(bool copied);
    void showDeleting();
    void showSelection();
    void takeSelection();
    void showInspector();
    void showFilterIcon();
    void showRequestedSearchNotice();
    void showSizeClass();
    void showNotebookButton();
    // Opens a new "Add to Notebook" menu for `commands` below `anchor`; it goes once closed.
    QMenu* popUpNotebookMenu(QWidget* anchor, std::vector<std::string> commands);
    void openContextMenu(const QPoint& position);
    void placeFilterTip();
    void showDeletion(const PendingHistoryDeletion& pending);
    void closeFilterTip();

    HistoryPaneModel pane_;
    SearchViewModel& model_;
    HistoryDataWatch watch_;
    FilterTip filterTip_;
    HistoryListModel listModel_;
    CopyFeedback copyFeedback_;

    QToolBar* toolbar_;
    QToolButton* notebookButton_;
    QAction* notebookButtonAction_;
    QAction* notebookGap_;
    QToolButton* filterButton_;
    QAction* compactView_;
    QAction* details_;
    QAction* refresh_;
    // The toolbar items only a regular pane shows.
    std::vector<QAction*> regularItems_;
    QSplitter* splitter_;
    QStackedWidget* content_;
    HistoryListView* list_;
    QWidget* overlay_;
    QLabel* requestedSearchNotice_ = nullptr;
    QProgressBar* overlayProgress_;
    QLabel* overlayIcon_;
    QLabel* overlayTitle_;
    QLabel* overlayDescription_;
    QFrame* badge_;
    QFrame* deleting_ = nullptr;
    QTimer* deletingDelay_ = nullptr;
    QAction* copy_;
    QAction* delete_;
    QWidget* failure_;
    QLabel* failureTitle_;
    QStackedWidget* inspector_;
    QWidget* noSelection_;
    CommandInspector* commandInspector_;
    QLabel* inspectorTitle_;
    QLabel* inspectorText_;
    QFrame* filterTipView_ = nullptr;
    HistoryDeleter* deleter_;
    QPointer<QMessageBox> deletionDialog_;
    LanguageModel* languageModel_ = nullptr;
    QPointer<QDialog> explainSheet_;
    NotebookMenuFactory notebookMenu_;
    QPointer<QMenu> inspectorNotebookMenu_;
    QPointer<QMenu> toolbarNotebookMenu_;
    bool notebooksAvailable_ = true;
    bool observingActivation_ = false;
    bool applyingSelection_ = false;
};

}  // namespace korvane
