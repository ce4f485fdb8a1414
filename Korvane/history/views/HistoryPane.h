#pragma once

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include "Korvane/history/FilterTip.h"
#include "Korvane/history/HistoryDataWatch.h"
#include "Korvane/history/HistoryDeleter.h"
#include "Korvane/history/HistoryPaneModel.h"
#include "Korvane/inspector/views/CommandInspector.h"

namespace korvane {

// The History page of a main window: its toolbar (Filter menu, Compact View, Details,
// Refresh), the list of the loaded runs or, after a failed search, the failure view, and the
// inspector column. While it exists it keeps the list current with a data watch that also
// follows the window's activation. Made anew each time the window shows History; the
// window's search model with its list, selection and filters outlives it.
class HistoryPane : public QWidget {
    Q_OBJECT

  public:
    static constexpr int inspectorMinimumWidth = 280;
    static constexpr int inspectorInitialWidth = 340;
    static constexpr int inspectorMaximumWidth = 520;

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
    QTreeView* list() const { return list_; }
    QWidget* failureView() const { return failure_; }
    QLabel* failureTitle() const { return failureTitle_; }
    QWidget* inspector() const { return inspector_; }
    // The inspector of the only selected run, shown in the column in its place.
    CommandInspector* commandInspector() const { return commandInspector_; }
    // The deletion dialog while it is open, else null.
    QMessageBox* deletionDialog() const { return deletionDialog_; }
    // Asks to delete the runs `ids` (the Delete key and "Delete from History").
    void requestDeletion(const std::set<std::string>& ids);
    // The filter tip under the Filter button while it shows, else null.
    QWidget* filterTipView() const { return filterTipView_; }
    // The context menu for the rows `ids`, as it opens on a right-click; null when empty.
    std::unique_ptr<QMenu> makeContextMenu(const std::set<std::string>& ids);
    // The Filter menu as it opens.
    std::unique_ptr<QMenu> makeFilterMenu();

  public slots:
    // Shows the filter tip when it is eligible and has not shown during this start.
    void checkFilterTip();

  signals:
    // The window subtitle changed.
    void subtitleChanged();

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void showContent();
    void showItems();
    void showSelection();
    void takeSelection();
    void showInspector();
    void showFilterIcon();
    void openContextMenu(const QPoint& position);
    void placeFilterTip();
    void showDeletion(const PendingHistoryDeletion& pending);
    void closeFilterTip();

    HistoryPaneModel pane_;
    SearchViewModel& model_;
    HistoryDataWatch watch_;
    FilterTip filterTip_;
    QStandardItemModel rows_;

    QToolBar* toolbar_;
    QToolButton* filterButton_;
    QAction* compactView_;
    QAction* details_;
    QAction* refresh_;
    QSplitter* splitter_;
    QStackedWidget* content_;
    QTreeView* list_;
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
    bool observingActivation_ = false;
    bool applyingSelection_ = false;
};

}  // namespace korvane
