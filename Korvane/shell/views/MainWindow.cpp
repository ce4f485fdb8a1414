#include "Korvane/shell/views/MainWindow.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenuBar>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "Korvane/insights/HistoryLinks.h"
#include "Korvane/insights/views/DashboardCards.h"
#include "Korvane/notebooks/views/AddToNotebookMenuView.h"
#include "Korvane/shared/views/DesktopOpener.h"
#include "Korvane/shared/views/Icons.h"
#include "Korvane/shell/KorvaneBackground.h"
#include "Korvane/shell/views/Alerts.h"
#include "Korvane/shell/views/PageStack.h"
#include "KorvaneKit/Configuration.h"
#include "KorvaneQtSupport/VisibleText.h"

namespace korvane {

namespace {

constexpr int sidebarMinimumWidth = 160;
constexpr int sidebarInitialWidth = 200;
constexpr int detailMinimumWidth = 600;
constexpr int detailInitialWidth = 800;

enum Page { historyPage, statisticsPage, notebooksPage };

QLabel* placeholderPage(QWidget* parent) {
    auto* page = new QLabel(parent);
    page->setTextFormat(Qt::PlainText);
    page->setAlignment(Qt::AlignCenter);
    page->setWordWrap(true);
    return page;
}

}  // namespace

MainWindow::MainWindow(ServiceThread& dataService, ApplicationNotebooks& notebooks,
                       UserDefaults& defaults, TipsStore* tips, Clock& clock, QWidget* parent)
    : QMainWindow(parent),
      dataService_(dataService),
      notebooks_(notebooks),
      store_(notebooks.store()),
      defaults_(defaults),
      clock_(clock),
      tips_(tips),
      model_(dataService, defaults, tips, clock),
      deleter_(dataService, model_.searchVM()),
      sidebarModel_(notebooks.store(), model_),
      tokenSource_(model_.searchVM()),
      searchModel_(model_, &tokenSource_),
      startup_(defaults, dataService, &KorvaneBackground::setEnabled),
      sidebar_(new SidebarView(sidebarModel_, model_)),
      pages_(new PageStack(detailMinimumWidth)),
      historyPage_(new QWidget(pages_)),
      statisticsPage_(placeholderPage(pages_)),
      notebooksPage_(new NotebooksPage(notebooks.store(), model_, pages_)),
      statisticsCards_(dashboardCardFactory(clock)),
      toolbar_(new QToolBar(tr("Toolbar"), this)),
      syncIndicator_(new SyncIndicator(model_)),
      searchField_(new SearchField(searchModel_)) {
    // The sidebar column: the list, and the button that adds a folder under it.
    auto* sidebarColumn = new QWidget;
    auto* sidebarLayout = new QVBoxLayout(sidebarColumn);
    sidebarLayout->setContentsMargins(0, 0, 0, 4);
    sidebarLayout->setSpacing(2);
    sidebarLayout->addWidget(sidebar_, 1);
    // The button lines up with the rows' icons.
    auto* newFolder = new QToolButton(sidebarColumn);
    newFolder->setIcon(icons::newFolder());
    newFolder->setText(tr("New Folder"));
    newFolder->setToolTip(tr("New Folder"));
    newFolder->setAccessibleName(tr("New Folder"));
    newFolder->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    newFolder->setAutoRaise(true);
    connect(newFolder, &QToolButton::clicked, &sidebarModel_, &SidebarModel::addNewFolder);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(6, 0, 0, 0);
    buttonRow->addWidget(newFolder);
    buttonRow->addStretch(1);
    sidebarLayout->addLayout(buttonRow);
    sidebarColumn->setMinimumWidth(sidebarMinimumWidth);

    auto* historyLayout = new QVBoxLayout(historyPage_);
    historyLayout->setContentsMargins(0, 0, 0, 0);
    statisticsPage_->setText(tr("Statistics"));
    pages_->insertWidget(historyPage, historyPage_);
    pages_->insertWidget(statisticsPage, statisticsPage_);
    pages_->insertWidget(notebooksPage, notebooksPage_);

    // Over every page: a failed notebook save concerns whatever the window shows.
    auto* detailColumn = new QWidget;
    auto* detailLayout = new QVBoxLayout(detailColumn);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    saveFailureBar_ = new NotebookSaveFailureBar(
        store_, [this] { return notebooksPage_->model().shownNotebook(); }, detailColumn);
    detailLayout->addWidget(saveFailureBar_);
    detailLayout->addWidget(pages_, 1);
    connect(&notebooksPage_->model(), &NotebooksListModel::shownNotebookChanged, saveFailureBar_,
            &NotebookSaveFailureBar::refresh);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(sidebarColumn);
    splitter->addWidget(detailColumn);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    splitter->setSizes({sidebarInitialWidth, detailInitialWidth});
    setCentralWidget(splitter);

    toolbar_->setObjectName("mainToolbar");
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->toggleViewAction()->setEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    toolbar_->addWidget(syncIndicator_);
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar_->addWidget(spacer);
    toolbar_->addWidget(searchField_);
    addToolBar(Qt::TopToolBarArea, toolbar_);
    keepToolbarHeight();

    // The window's content offers the Search command, its sidebar New Folder.
    model_.focusedActions().publish(FocusedActions::Key::search, [this] { requestSearch(); });
    // Neither while the notebook store cannot keep a folder.
    const auto offerNewFolder = [this, newFolder] {
        const bool available = sidebarModel_.notebooksAvailable();
        newFolder->setEnabled(available);
        model_.focusedActions().publish(
            FocusedActions::Key::newFolder,
            available ? FocusedActions::Action([this] { sidebarModel_.addNewFolder(); })
                      : FocusedActions::Action());
    };
    offerNewFolder();
    connect(&sidebarModel_, &SidebarModel::notebooksAvailabilityChanged, this, offerNewFolder);

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    editMenu_ = edit;
    undo_ = edit->addAction(tr("Undo"), this, [this] { undoManager_->undo(); });
    undo_->setShortcut(QKeySequence::Undo);
    redo_ = edit->addAction(tr("Redo"), this, [this] { undoManager_->redo(); });
    redo_->setShortcut(QKeySequence::Redo);
    undoStateObservation_ = store_.observeChanges([this](const ChangeSet&) { showUndoState(); });
    availabilityObservation_ =
        store_.observeNotifications([this](const StoreNotification& notification) {
            if (notification.name == storeAvailabilityNotification) {
                showNotebooksAvailability();
            }
        });
    showUndoState();

    connect(&notebooks, &ApplicationNotebooks::loaded, &sidebarModel_, &SidebarModel::refresh);
    connect(&notebooks, &ApplicationNotebooks::loaded, &notebooksPage_->model(),
            &NotebooksListModel::refresh);
    connect(notebooksPage_, &NotebooksPage::titleChanged, this, &MainWindow::showSelection);
    connect(&model_, &WindowModel::selectedItemChanged, this, &MainWindow::showSelection);
    connect(&model_, &WindowModel::showErrorChanged, this, &MainWindow::showError);
    connect(&deleter_, &HistoryDeleter::failed, &model_, &WindowModel::show);
    connect(&sidebarModel_, &QAbstractItemModel::dataChanged, this, &MainWindow::showSelection);
    connect(&sidebarModel_, &QAbstractItemModel::modelReset, this, &MainWindow::showSelection);
    connect(&startup_, &WindowStartup::wizardRequested, this, &MainWindow::showWizard);
    connect(&model_, &WindowModel::agentNotRunning, &startup_, &WindowStartup::agentNotRunning);
    // The Search command opens the search sheet while the toolbar with its field is hidden.
    searchPopup_ = new SearchPopupRequests(
        model_, [this] { return !toolbar_->isVisibleTo(this); }, this);
    connect(searchPopup_, &SearchPopupRequests::sheetShownChanged, this,
            &MainWindow::showSearchPopup);
    showSelection();
    resize(initialSize);
}

MainWindow::~MainWindow() {
    // The widgets draw this window's models: they go first, while the models still exist (an
    // open rename field commits as it goes).
    const std::unique_ptr<QWidget> content(takeCentralWidget());
    removeToolBar(toolbar_);
    const std::unique_ptr<QToolBar> toolbar(toolbar_);
    // Another window's history takes over only when it becomes active; none is left with ours.
    if (store_.undoManager() == undoManager_.get()) {
        store_.setUndoManager(nullptr);
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_) {
        return;
    }
    shown_ = true;
    store_.setUndoManager(undoManager_);
    model_.observeChanges();
    startup_.run();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        keepToolbarHeight();
    }
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        store_.setUndoManager(undoManager_);
        showUndoState();
    }
}

void MainWindow::showStatistics(InsightsStore& store) {
    if (statistics_ != nullptr) {
        return;
    }
    InsightsActions actions;
    actions.showCommand = [this](const QString& command) {
        history_links::showCommand(model_, command);
    };
    actions.showDirectory = [this](const QString& directory) {
        history_links::showDirectory(model_, directory);
    };
    actions.copy = [](const QString& text) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(text);
    };
    statistics_ = new StatisticsPage(store, defaults_, statisticsCards_, std::move(actions));
    pages_->removeWidget(statisticsPage_);
    pages_->insertWidget(statisticsPage, statistics_);
    statisticsPage_->deleteLater();
    statisticsPage_ = nullptr;
    // The page's items sit before the search field, shown only with the page.
    QAction* searchItem = toolbar_->actions().last();
    periodPickerItem_ = toolbar_->insertWidget(searchItem, statistics_->periodPicker());
    refreshItem_ = toolbar_->insertWidget(searchItem, statistics_->refreshButton());
    showSelection();
    keepToolbarHeight();
}

void MainWindow::keepToolbarHeight() {
    // The toolbar is as tall as its tallest item, hidden ones included: the page below keeps
    // its place when the statistics' period picker comes and goes.
    int tallest = 0;
    for (QAction* action : toolbar_->actions()) {
        if (const QWidget* item = toolbar_->widgetForAction(action)) {
            tallest = std::max(tallest, item->sizeHint().height());
        }
    }
    const QMargins margins = toolbar_->layout()->contentsMargins();
    toolbar_->setMinimumHeight(tallest + margins.top() + margins.bottom());
}

void MainWindow::showHistory() {
    model_.setSelectedItem(NavigationItem::search());
}

void MainWindow::showSearchPopup(bool shown) {
    if (!shown || searchPopupSheet_) {
        return;
    }
    if (model_.selectedItem() && model_.selectedItem()->kind == NavigationItem::Kind::notebook) {
        // The notebooks' sheet edits their search text and has no search syntax to explain.
        auto* sheet = new SearchPopupSheet(model_.notebooksSearchText(), false, this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        connect(sheet, &SearchPopupSheet::searchEdited, &model_,
                &WindowModel::setNotebooksSearchText);
        connect(sheet, &QDialog::finished, searchPopup_, &SearchPopupRequests::sheetClosed);
        searchPopupSheet_ = sheet;
        sheet->open();
        return;
    }
    // Statistics has no search sheet.
    if (historyPane_ == nullptr) {
        searchPopup_->sheetClosed();
        return;
    }
    SearchViewModel& search = model_.searchVM();
    auto* sheet = new SearchPopupSheet(search.search(), true, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &SearchPopupSheet::searchEdited, &search, &SearchViewModel::setSearch);
    connect(sheet, &SearchPopupSheet::helpRequested, this,
            [this] { openWithDesktop(configuration::searchSyntaxHelpURL, this); });
    connect(sheet, &QDialog::finished, searchPopup_, &SearchPopupRequests::sheetClosed);
    searchPopupSheet_ = sheet;
    sheet->open();
}

void MainWindow::requestSearch() {
    model_.setSearchRequests(model_.searchRequests() + 1);
}

void MainWindow::showSelection() {
    const auto item = model_.selectedItem().value_or(NavigationItem::search());
    showHistoryPane(item.kind == NavigationItem::Kind::search);
    if (item.kind != NavigationItem::Kind::notebook && shownCollection_) {
        shownCollection_.reset();
        notebooksPage_->setActive(false);
    }
    if (periodPickerItem_ != nullptr) {
        const bool statistics = item.kind == NavigationItem::Kind::stats;
        periodPickerItem_->setVisible(statistics);
        refreshItem_->setVisible(statistics);
    }
    // The window title is the page's title, then its subtitle when it has one; the product
    // name is never translated.
    switch (item.kind) {
        case NavigationItem::Kind::search: {
            pages_->setCurrentIndex(historyPage);
            const QString subtitle = historyPane_->paneModel().subtitle();
            //: Window title of the History page with a filter; the subtitle follows
            setWindowTitle(subtitle.isEmpty() ? QStringLiteral("Korvane")
                                              : tr("History — ") + subtitle);
            break;
        }
        case NavigationItem::Kind::stats:
            pages_->setCurrentIndex(statisticsPage);
            //: Window title of the Statistics page
            setWindowTitle(tr("Statistics") + QStringLiteral(" — ") + "Korvane");
            break;
        case NavigationItem::Kind::notebook: {
            if (shownCollection_ != item.notebookItem) {
                shownCollection_ = item.notebookItem;
                notebooksPage_->show(item.notebookItem);
                notebooksPage_->setActive(true);
            }
            pages_->setCurrentIndex(notebooksPage);
            // A notebook's name may hold direction controls: written visibly, as in the list
            // and the History filters, they cannot reorder the title.
            const QString title = VisibleText::shown(notebooksPage_->windowTitle());
            setWindowTitle(title.isEmpty() ? QStringLiteral("Korvane") : title);
            break;
        }
    }
}

void MainWindow::showHistoryPane(bool shown) {
    if (shown == (historyPane_ != nullptr)) {
        return;
    }
    if (!shown) {
        // Leaving History ends the pane with its data watch; the search model stays.
        model_.focusedActions().withdraw(FocusedActions::Key::deleteHistory);
        const std::unique_ptr<HistoryPane> pane(historyPane_);
        historyPane_ = nullptr;
        return;
    }
    historyPane_ =
        new HistoryPane(model_.searchVM(), defaults_, clock_, tips_, &deleter_, historyPage_);
    // Edit ▸ Delete does what the Delete key does in the list, while it could.
    QAction* remove = historyPane_->deleteAction();
    const auto offerDelete = [this, remove] {
        model_.focusedActions().publish(
            FocusedActions::Key::deleteHistory,
            remove->isEnabled() ? FocusedActions::Action([remove] { remove->trigger(); })
                                : FocusedActions::Action());
    };
    offerDelete();
    connect(remove, &QAction::changed, this, offerDelete);
    historyPage_->layout()->addWidget(historyPane_);
    historyPane_->setLanguageModel(&languageModel_);
    // History adds commands to the notebooks of this window's store.
    historyPane_->setAddToNotebookMenu([this](std::vector<std::string> commands, QWidget* parent) {
        return static_cast<QMenu*>(
            AddToNotebookMenuView::forCommands(store_, std::move(commands), parent));
    });
    showNotebooksAvailability();
    connect(historyPane_, &HistoryPane::subtitleChanged, this, &MainWindow::showSelection);
    // The tip's rule reads the count that the window model stores in the tips store right
    // after announcing it.
    connect(&model_, &WindowModel::totalHistoryCountChanged, historyPane_,
            &HistoryPane::checkFilterTip, Qt::QueuedConnection);
}

void MainWindow::showNotebooksAvailability() {
    if (historyPane_ != nullptr) {
        historyPane_->setNotebooksAvailable(store_.isAvailable(),
                                            QString::fromStdString(store_.unavailableMessage()));
    }
}

void MainWindow::showError() {
    if (!model_.showError()) {
        return;
    }
    QMessageBox* box = alerts::errorAlert(model_.error(), this).release();
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this] { model_.setShowError(false); });
    box->open();
}

void MainWindow::showWizard() {
    // One wizard per process: a second finishing sequence would copy the legacy notebooks
    // again. The open one clears the first run for every window when it is done.
    if (WizardView::isOpen()) {
        return;
    }
    auto* wizard = new WizardView(dataService_, notebooks_, wizardOptions_, this);
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    // Only "Done" accepts it; a quit before that leaves the first run to the next start.
    connect(wizard, &QDialog::accepted, &startup_, &WindowStartup::wizardClosed);
    wizard->open();
}

void MainWindow::showUndoState() {
    undo_->setEnabled(undoManager_->canUndo());
    redo_->setEnabled(undoManager_->canRedo());
    const QString undoName = QString::fromStdString(undoManager_->undoActionName());
    const QString redoName = QString::fromStdString(undoManager_->redoActionName());
    //: Edit menu item; %1 is the name of the change that would be undone
    undo_->setText(undoName.isEmpty() ? tr("Undo") : tr("Undo %1").arg(undoName));
    //: Edit menu item; %1 is the name of the change that would be redone
    redo_->setText(redoName.isEmpty() ? tr("Redo") : tr("Redo %1").arg(redoName));
}

}  // namespace korvane
