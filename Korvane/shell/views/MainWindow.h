#pragma once

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QStackedWidget>
#include <QToolBar>
#include <memory>
#include <optional>

#include "Korvane/history/HistoryTokenSource.h"
#include "Korvane/history/views/HistoryPane.h"
#include "Korvane/insights/InsightsStore.h"
#include "Korvane/insights/views/InsightsCardFactory.h"
#include "Korvane/insights/views/StatisticsPage.h"
#include "Korvane/inspector/server/ServerLanguageModel.h"
#include "Korvane/notebooks/views/NotebookSaveFailureBar.h"
#include "Korvane/notebooks/views/NotebooksPage.h"
#include "Korvane/onboarding/views/WizardView.h"
#include "Korvane/shell/ApplicationNotebooks.h"
#include "Korvane/shell/SearchFieldModel.h"
#include "Korvane/shell/SearchPopupRequests.h"
#include "Korvane/shell/SidebarModel.h"
#include "Korvane/shell/WindowModel.h"
#include "Korvane/shell/WindowStartup.h"
#include "Korvane/shell/views/SearchField.h"
#include "Korvane/shell/views/SearchPopupSheet.h"
#include "Korvane/shell/views/SidebarView.h"
#include "Korvane/shell/views/SyncIndicator.h"
#include "KorvaneKit/notebooks/UndoManager.h"

namespace korvane {

// A main window: the sidebar beside the page of its selection, and one fixed toolbar with the
// sync indicator and the search field. It owns its WindowModel and its own undo history of
// the notebook store (made the store's while the window is active), starts the model's
// background work and the start-up (the first-run sheet, or the agent's login item) when it
// is first shown, and shows the errors its pages report.
class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    // The window's first size.
    static constexpr QSize initialSize{1000, 700};

    MainWindow(ServiceThread& dataService, ApplicationNotebooks& notebooks, UserDefaults& defaults,
               TipsStore* tips, Clock& clock = Clock::system(), QWidget* parent = nullptr);
    ~MainWindow() override;

    WindowModel& model() { return model_; }
    WindowStartup& startup() { return startup_; }
    // What the first-run wizard of this window uses (tests and pictures replace the login
    // item, the clock and the animations); before the window is shown.
    void setWizardOptions(WizardView::Options options) { wizardOptions_ = std::move(options); }
    SidebarModel& sidebarModel() { return sidebarModel_; }
    SidebarView* sidebar() const { return sidebar_; }
    SearchField* searchField() const { return searchField_; }
    SyncIndicator* syncIndicator() const { return syncIndicator_; }
    QToolBar* toolbar() const { return toolbar_; }
    QStackedWidget* pages() const { return pages_; }
    NotebooksPage* notebooksPageView() const { return notebooksPage_; }
    NotebookSaveFailureBar* saveFailureBar() const { return saveFailureBar_; }
    QMenu* editMenu() const { return editMenu_; }
    // The History page while the window shows History, else null.
    HistoryPane* historyPane() const { return historyPane_; }
    // The search sheet while it is open (the Search command with the toolbar hidden).
    SearchPopupSheet* searchPopupSheet() const { return searchPopupSheet_; }
    QAction* undoAction() const { return undo_; }
    QAction* redoAction() const { return redo_; }
    const std::shared_ptr<UndoManager>& undoManager() const { return undoManager_; }
    // The Statistics page, none until showStatistics().
    StatisticsPage* statistics() const { return statistics_; }

    // Puts the dashboard of the process's statistics store on the Statistics page; `store`
    // outlives the window.
    void showStatistics(InsightsStore& store);

  public slots:
    // The Search command: asks the window for its search field.
    void requestSearch();

  protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void showSelection();
    void showHistoryPane(bool shown);
    void showError();
    // History's "Add to Notebook" follows whether the notebooks can be used.
    void showNotebooksAvailability();
    void showWizard();
    void showUndoState();
    void showHistory();
    void showSearchPopup(bool shown);
    void keepToolbarHeight();

    ServiceThread& dataService_;
    ApplicationNotebooks& notebooks_;
    NotebookStore& store_;
    UserDefaults& defaults_;
    Clock& clock_;
    TipsStore* tips_;
    WindowModel model_;
    HistoryDeleter deleter_;
    // Explains commands of the History page through the model server named in the settings.
    ServerLanguageModel languageModel_{defaults_};
    std::shared_ptr<UndoManager> undoManager_ = std::make_shared<UndoManager>();
    SidebarModel sidebarModel_;
    HistoryTokenSource tokenSource_;
    SearchFieldModel searchModel_;
    WindowStartup startup_;
    WizardView::Options wizardOptions_;
    StoreObservation undoStateObservation_;
    StoreObservation availabilityObservation_;

    SidebarView* sidebar_;
    QStackedWidget* pages_;
    // The pages, a placeholder until the statistics take their place in
    // `pages_`. The History page holds a new pane each time History is shown.
    QWidget* historyPage_;
    HistoryPane* historyPane_ = nullptr;
    NotebookSaveFailureBar* saveFailureBar_ = nullptr;
    SearchPopupRequests* searchPopup_ = nullptr;
    QPointer<SearchPopupSheet> searchPopupSheet_;
    QLabel* statisticsPage_;
    NotebooksPage* notebooksPage_;
    // The notebook collection the page shows; none while another page is shown.
    std::optional<NotebookNavigationItem> shownCollection_;
    InsightsCardFactory statisticsCards_;
    StatisticsPage* statistics_ = nullptr;
    QAction* periodPickerItem_ = nullptr;
    QAction* refreshItem_ = nullptr;
    QToolBar* toolbar_;
    SyncIndicator* syncIndicator_;
    SearchField* searchField_;
    QMenu* editMenu_;
    QAction* undo_;
    QAction* redo_;
    bool shown_ = false;
};

}  // namespace korvane
