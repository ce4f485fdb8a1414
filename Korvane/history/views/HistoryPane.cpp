#include "Korvane/history/views/HistoryPane.h"

#include <QAccessible>
#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <unordered_set>

#include "Korvane/history/HistoryCopy.h"
#include "Korvane/history/HistoryListOverlay.h"
#include "Korvane/history/views/HistoryDateFilterMenu.h"
#include "Korvane/history/views/HistoryDateRangeDialog.h"
#include "Korvane/history/views/MenuBuilder.h"
#include "Korvane/inspector/views/ExplainCommandSheet.h"
#include "Korvane/notebooks/AddToNotebookMenu.h"
#include "Korvane/shared/views/DesktopOpener.h"
#include "Korvane/shared/views/Icons.h"
#include "Korvane/shared/views/PlainToolTipWidget.h"
#include "Korvane/shared/views/UnavailableView.h"
#include "KorvaneKit/Configuration.h"
#include "KorvaneKit/platform/Paths.h"

namespace korvane {

namespace {

constexpr int idRole = HistoryListModel::idRole;

// A rounded badge that floats over the bottom of the list, hidden until shown: `leading` (a
// mark or a busy bar) then `text`. Clicks go through to the list beneath.
QFrame* floatingBadge(const QString& name, QWidget* leading, int spacing, const QString& text,
                      QWidget* parent) {
    auto* badge = new QFrame(parent);
    badge->setObjectName(name);
    badge->setStyleSheet(QStringLiteral("#%1 { background: palette(window); border: 1px solid "
                                        "palette(mid); border-radius: 15px; }")
                             .arg(name));
    auto* layout = new QHBoxLayout(badge);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(spacing);
    layout->addWidget(leading);
    auto* label = new QLabel(text, badge);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    badge->setAccessibleName(text);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge->hide();
    return badge;
}

}  // namespace

HistoryPane::HistoryPane(SearchViewModel& model, UserDefaults& defaults, Clock& clock,
                         TipsStore* tips, HistoryDeleter* deleter, QWidget* parent)
    : QWidget(parent),
      pane_(model, defaults),
      model_(model),
      watch_(model, clock),
      filterTip_(tips, model),
      listModel_(model, paths::userHomeDirectoryPath()),
      copyFeedback_(clock),
      toolbar_(new QToolBar(this)),
      notebookButton_(new QToolButton(toolbar_)),
      filterButton_(new QToolButton(toolbar_)),
      splitter_(new QSplitter(this)),
      content_(new QStackedWidget(splitter_)),
      list_(new HistoryListView(listModel_, content_)),
      deleter_(deleter) {
    //: Accessible name of the History page's toolbar
    toolbar_->setAccessibleName(tr("History Toolbar"));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar_->setMovable(false);

    // The menu is made when the button is clicked, so that it adds the selection as it is
    // then; without notebooks to offer, the button and its gap stay hidden.
    notebookButton_->setText(AddToNotebookMenu::title());
    notebookButton_->setAccessibleName(AddToNotebookMenu::title());
    notebookButton_->setToolTip(AddToNotebookMenu::title());
    notebookButton_->setIcon(icons::named(AddToNotebookMenu::iconRole()));
    notebookButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(notebookButton_, &QToolButton::clicked, this, [this] {
        auto commands = pane_.notebookCommands(model_.selectedItemIDs());
        if (notebookMenu_ && !commands.empty()) {
            toolbarNotebookMenu_ = popUpNotebookMenu(notebookButton_, std::move(commands));
        }
    });
    notebookButtonAction_ = toolbar_->addWidget(notebookButton_);
    notebookGap_ = toolbar_->addSeparator();
    notebookButtonAction_->setVisible(false);
    notebookGap_->setVisible(false);

    //: The History page's Filter menu button
    filterButton_->setText(tr("Filter"));
    filterButton_->setAccessibleName(tr("Filter"));
    filterButton_->setToolTip(tr("Filter"));
    filterButton_->setPopupMode(QToolButton::InstantPopup);
    filterButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* filterMenu = new QMenu(filterButton_);
    filterButton_->setMenu(filterMenu);
    // The menu is data rebuilt on every opening, so it always shows the filters as they are.
    connect(filterMenu, &QMenu::aboutToShow, this, [this, filterMenu] {
        filterMenu->clear();
        for (QObject* child : filterMenu->children()) {
            if (qobject_cast<QMenu*>(child)) {
                child->deleteLater();
            }
        }
        fillMenu(*filterMenu, pane_.filterMenu(), [this](QMenu& parentMenu) {
            auto* date = new HistoryDateFilterMenu(model_, &parentMenu);
            connect(date, &HistoryDateFilterMenu::customRangeRequested, this,
                    [this] { HistoryDateRangeDialog::present(model_, this); });
            return date;
        });
    });
    toolbar_->addWidget(filterButton_);

    // These three stay with the pane rather than the toolbar, so that their shortcuts keep
    // working while a compact pane leaves their buttons out.
    compactView_ = new QAction(QIcon::fromTheme("view-list-text"), tr("Compact View"), this);
    compactView_->setCheckable(true);
    compactView_->setToolTip(tr("Compact view"));
    details_ = new QAction(QIcon::fromTheme("help-about"), tr("Details"), this);
    details_->setCheckable(true);
    details_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    details_->setShortcutContext(Qt::WindowShortcut);
    //: Tooltip of the Details button; names its shortcut
    details_->setToolTip(tr("Show the details of the selected command (Ctrl+I)"));
    refresh_ = new QAction(QIcon::fromTheme("view-refresh"), tr("Refresh"), this);
    // There is no pull to refresh on the desktop: Ctrl+R and F5 stand in for it.
    refresh_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::Key_F5)});
    refresh_->setShortcutContext(Qt::WindowShortcut);
    //: Tooltip of the Refresh button; names its shortcut
    refresh_->setToolTip(tr("Refresh (Ctrl+R)"));
    addActions({compactView_, details_, refresh_});
    const auto addButton = [this](QAction* action) {
        auto* button = new QToolButton(toolbar_);
        button->setDefaultAction(action);
        button->setFocusPolicy(Qt::NoFocus);
        return toolbar_->addWidget(button);
    };
    regularItems_ = {toolbar_->addSeparator(), addButton(compactView_), addButton(details_),
                     toolbar_->addSeparator(), addButton(refresh_)};
    connect(compactView_, &QAction::toggled, &pane_, &HistoryPaneModel::setCompactView);
    connect(details_, &QAction::toggled, &pane_, &HistoryPaneModel::setInspectorPresented);
    connect(refresh_, &QAction::triggered, &pane_, &HistoryPaneModel::refresh);

    // The list of the loaded runs; its rows are not text fields: the inspector shows the
    // same values selectable.
    listModel_.setCompact(pane_.compactView());
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setAccessibleName(tr("History"));
    connect(list_, &QWidget::customContextMenuRequested, this, &HistoryPane::openContextMenu);
    delete_ = new QAction(tr("Delete from History"), list_);
    delete_->setShortcut(QKeySequence::Delete);
    delete_->setShortcutContext(Qt::WidgetShortcut);
    connect(delete_, &QAction::triggered, this,
            [this] { requestDeletion(model_.selectedItemIDs()); });
    const auto offerDelete = [this] {
        delete_->setEnabled(deleter_ != nullptr && !model_.selectedItemIDs().empty());
    };
    offerDelete();
    connect(&model_, &SearchViewModel::selectedItemIDsChanged, delete_, offerDelete);
    list_->addAction(delete_);
    //: Edit menu item and shortcut of the History list: copies the selected commands
    copy_ = new QAction(tr("Copy"), list_);
    copy_->setShortcut(QKeySequence::Copy);
    copy_->setShortcutContext(Qt::WidgetShortcut);
    connect(copy_, &QAction::triggered, this, &HistoryPane::copySelection);
    list_->addAction(copy_);
    connect(list_, &HistoryListView::copyRequested, this, &HistoryPane::copySelection);
    connect(list_, &HistoryListView::runActivated, this,
            [this] { copyCommands(model_.selectedItemIDs()); });
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &HistoryPane::takeSelection);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &HistoryPane::showNotebookButton);
    content_->addWidget(list_);

    // The overlay in the middle of the list; clicks go through to the list. It covers the
    // viewport, which also narrows and widens as the scroll bar comes and goes (rows emptied
    // for a new search take it away) while the list keeps its size.
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
    overlay_ = new QWidget(list_);
    overlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* overlayLayout = new QVBoxLayout(overlay_);
    overlayLayout->addStretch(1);
    overlayProgress_ = new QProgressBar(overlay_);
    overlayProgress_->setRange(0, 0);
    overlayProgress_->setTextVisible(false);
    overlayProgress_->setMaximumWidth(160);
    //: Accessible name of the History list's progress indicator
    overlayProgress_->setAccessibleName(tr("Loading History"));
    overlayLayout->addWidget(overlayProgress_, 0, Qt::AlignHCenter);
    overlayIcon_ = new QLabel(overlay_);
    overlayIcon_->setAlignment(Qt::AlignCenter);
    overlayLayout->addWidget(overlayIcon_);
    overlayTitle_ = wrappedLabel({}, overlay_);
    setUnavailableTitleFont(*overlayTitle_);
    overlayLayout->addWidget(overlayTitle_);
    overlayDescription_ = wrappedLabel({}, overlay_);
    overlayLayout->addWidget(overlayDescription_);
    overlayLayout->addStretch(1);

    const UnavailableView failure = unavailableView("dialog-warning", {}, QString(), content_);
    failure_ = failure.widget;
    failureTitle_ = failure.title;
    QLabel* failureDescription = failure.description;
    // Only this fixed sentence is rich text; the title holds the user's search and stays plain.
    failureDescription->setTextFormat(Qt::RichText);
    failureDescription->setTextInteractionFlags(Qt::TextBrowserInteraction);
    failureDescription->setOpenExternalLinks(false);
    failureDescription->setText(
        //: Description of the failed-search view; the link's text follows
        tr("You can read more about the syntax used for search at ").toHtmlEscaped() +
        QStringLiteral("<a href=\"%1\">%2</a>")
            .arg(QString::fromUtf8(configuration::searchSyntaxHelpURL).toHtmlEscaped(),
                 tr("Korvane - Search Syntax").toHtmlEscaped()));
    connect(failureDescription, &QLabel::linkActivated, this,
            [this](const QString& url) { openWithDesktop(url, this); });
    content_->addWidget(failure_);

    // The inspector column: the inspector of the only selected run, else a placeholder.
    inspector_ = new QStackedWidget(splitter_);
    const UnavailableView noSelection = unavailableView("help-about", {}, QString(), inspector_);
    noSelection_ = noSelection.widget;
    inspectorTitle_ = noSelection.title;
    inspectorText_ = noSelection.description;
    HistoryItemActions actions;
    actions.filterSession = [this](const QString& session) { model_.setFilterSessionId(session); };
    actions.filterDirectory = [this](const QString& directory) {
        model_.setFilterWorkingDirectory(directory);
    };
    actions.deleteRuns = [this](const std::set<std::string>& ids) { requestDeletion(ids); };
    commandInspector_ = new CommandInspector(model_, std::move(actions), clock, inspector_);
    inspector_->addWidget(noSelection_);
    inspector_->addWidget(commandInspector_);
    inspector_->setAccessibleName(tr("Details"));
    inspector_->setMinimumWidth(inspectorMinimumWidth);
    inspector_->setMaximumWidth(inspectorMaximumWidth);
    content_->setMinimumWidth(listMinimumWidth);
    splitter_->addWidget(content_);
    splitter_->addWidget(inspector_);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    splitter_->setChildrenCollapsible(false);
    splitter_->setSizes({width() - inspectorInitialWidth, inspectorInitialWidth});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    requestedSearchNotice_ = new QLabel(this);
    requestedSearchNotice_->setObjectName("requestedSearchNotice");
    requestedSearchNotice_->setTextFormat(Qt::PlainText);
    requestedSearchNotice_->setContentsMargins(8, 2, 8, 4);
    layout->addWidget(requestedSearchNotice_);
    layout->addWidget(splitter_, 1);

    auto* badgeIcon = new QLabel(QStringLiteral("✓"), this);
    badgeIcon->setTextFormat(Qt::PlainText);
    //: The badge shown after a double-click copied commands
    badge_ = floatingBadge(QStringLiteral("copiedBadge"), badgeIcon, 6, tr("Copied"), this);
    connect(&copyFeedback_, &CopyFeedback::copiedChanged, this, &HistoryPane::showBadge);

    auto* deletingBar = new QProgressBar(this);
    deletingBar->setRange(0, 0);
    deletingBar->setTextVisible(false);
    deletingBar->setFixedWidth(60);
    //: Shown while a confirmed deletion from the history is still under way
    deleting_ =
        floatingBadge(QStringLiteral("deletionProgress"), deletingBar, 8, tr("Deleting…"), this);
    deletingDelay_ = new QTimer(this);
    deletingDelay_->setSingleShot(true);
    deletingDelay_->setInterval(deletionProgressDelay);
    connect(deletingDelay_, &QTimer::timeout, this, &HistoryPane::showDeleting);
    if (deleter_ != nullptr) {
        connect(deleter_, &HistoryDeleter::deletingChanged, this, [this] {
            if (deleter_->isDeleting()) {
                if (!deleting_->isVisible() && !deletingDelay_->isActive()) {
                    deletingDelay_->start();
                }
            } else {
                deletingDelay_->stop();
                showDeleting();
            }
        });
    }

    connect(&model_, &SearchViewModel::errorChanged, this, &HistoryPane::showContent);
    connect(&model_, &SearchViewModel::itemsChanged, this, &HistoryPane::showItems);
    // Qt's selection model may drop or move selected rows while rows come and go; the search
    // model's selection is put back once the change is done.
    connect(&listModel_, &HistoryListModel::rowsAboutToChange, this,
            [this] { applyingSelection_ = true; });
    connect(&listModel_, &HistoryListModel::rowsChanged, this, [this] {
        applyingSelection_ = false;
        showSelection();
    });
    connect(&model_, &SearchViewModel::isLoadedChanged, this, &HistoryPane::showOverlay);
    connect(&model_, &SearchViewModel::searchingChanged, this, &HistoryPane::showOverlay);
    // The rows a deletion waits to be confirmed for left the list for another search's: the
    // question no longer speaks of rows the user sees.
    connect(&model_, &SearchViewModel::searchingChanged, this, [this] {
        if (model_.isSearching() && deletionDialog_) {
            deletionDialog_->close();
        }
    });
    connect(&model_, &SearchViewModel::errorChanged, this, &HistoryPane::showOverlay);
    connect(&model_, &SearchViewModel::searchChanged, this, &HistoryPane::showOverlay);
    connect(&pane_, &HistoryPaneModel::filtersChanged, this, &HistoryPane::showOverlay);
    connect(&model_, &SearchViewModel::selectedItemIDsChanged, this, &HistoryPane::showSelection);
    connect(&pane_, &HistoryPaneModel::inspectorPresentedChanged, this,
            &HistoryPane::showInspector);
    connect(&pane_, &HistoryPaneModel::compactViewChanged, this, [this] {
        compactView_->setChecked(pane_.compactView());
        listModel_.setCompact(pane_.compactView());
        showSelection();
    });
    connect(&pane_, &HistoryPaneModel::filtersChanged, this, &HistoryPane::showFilterIcon);
    connect(&pane_, &HistoryPaneModel::filtersChanged, this, &HistoryPane::subtitleChanged);
    connect(&pane_, &HistoryPaneModel::filtersChanged, this,
            &HistoryPane::showRequestedSearchNotice);
    connect(&pane_, &HistoryPaneModel::deletionRequested, this, &HistoryPane::requestDeletion);
    connect(&pane_, &HistoryPaneModel::explainRequested, this, &HistoryPane::explainCommand);
    connect(&pane_, &HistoryPaneModel::copyRequested, this,
            [](const QString& text) { QGuiApplication::clipboard()->setText(text); });

    compactView_->setChecked(pane_.compactView());
    showSelection();
    showOverlay();
    showContent();
    showInspector();
    showFilterIcon();
    showRequestedSearchNotice();
    showSizeClass();
}

void HistoryPane::showRequestedSearchNotice() {
    const QString notice = pane_.requestedSearchNotice();
    requestedSearchNotice_->setText(notice);
    setPlainToolTip(*requestedSearchNotice_, notice);
    requestedSearchNotice_->setVisible(!notice.isEmpty());
}

HistoryPane::~HistoryPane() = default;

void HistoryPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    checkFilterTip();
    if (!observingActivation_ && window() != this) {
        observingActivation_ = true;
        watch_.observeActivation(window());
    }
}

void HistoryPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    showSizeClass();
    placeFilterTip();
    placeOverlays();
}

bool HistoryPane::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == list_ || watched == list_->viewport()) && event->type() == QEvent::Resize) {
        placeOverlays();
    }
    return QWidget::eventFilter(watched, event);
}

void HistoryPane::placeOverlays() {
    overlay_->setGeometry(list_->viewport()->geometry());
    // 16 pixels above the bottom edge, in the middle of the list's column.
    const QRect column = content_->geometry().translated(splitter_->pos());
    for (QWidget* badge : {static_cast<QWidget*>(badge_), static_cast<QWidget*>(deleting_)}) {
        if (badge != nullptr && badge->isVisible()) {
            badge->adjustSize();
            badge->move(column.center().x() - badge->width() / 2,
                        column.bottom() - 16 - badge->height());
            badge->raise();
        }
    }
}

void HistoryPane::showOverlay() {
    const auto overlay = HistoryListOverlay::of(model_, pane_.hasActiveFilter());
    overlay_->setVisible(overlay.kind != HistoryListOverlay::Kind::none);
    overlayProgress_->setVisible(overlay.kind == HistoryListOverlay::Kind::loading);
    overlayIcon_->setVisible(!overlay.iconName.isEmpty());
    if (!overlay.iconName.isEmpty()) {
        overlayIcon_->setPixmap(QIcon::fromTheme(overlay.iconName).pixmap(48, 48));
    }
    overlayTitle_->setVisible(!overlay.title.isEmpty());
    overlayTitle_->setText(overlay.title);
    overlayDescription_->setVisible(!overlay.description.isEmpty());
    overlayDescription_->setText(overlay.description);
    placeOverlays();
}

void HistoryPane::showBadge(bool copied) {
    badge_->setVisible(copied);
    placeOverlays();
    if (copied) {
        // Qt has no announcement of its own: an alert on the badge stands in for it.
        QAccessibleEvent alert(badge_, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

void HistoryPane::showDeleting() {
    const bool shown = deleter_ != nullptr && deleter_->isDeleting();
    deleting_->setVisible(shown);
    placeOverlays();
    if (shown) {
        QAccessibleEvent alert(deleting_, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

void HistoryPane::copyCommands(const std::set<std::string>& ids) {
    const auto text = HistoryCopy::joinedCommands(model_.itemsWithIDs(ids));
    if (!text) {
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(*text);
    copyFeedback_.copiedNow();
}

void HistoryPane::copySelection() {
    const auto items = model_.itemsWithIDs(model_.selectedItemIDs());
    if (items.empty()) {
        return;
    }
    QGuiApplication::clipboard()->setMimeData(HistoryCopy::commandsMimeData(items).release());
}

void HistoryPane::checkFilterTip() {
    if (filterTipView_ != nullptr || !isVisible() || !filterTip_.takeShowing()) {
        return;
    }
    filterTipView_ = new QFrame(this);
    filterTipView_->setFrameShape(QFrame::StyledPanel);
    filterTipView_->setAutoFillBackground(true);
    filterTipView_->setAccessibleName(FilterTip::title());
    auto* layout = new QGridLayout(filterTipView_);
    auto* title = new QLabel(FilterTip::title(), filterTipView_);
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* close = new QToolButton(filterTipView_);
    close->setText(QStringLiteral("×"));
    close->setAutoRaise(true);
    //: Accessible name of the filter tip's close button
    close->setAccessibleName(tr("Close Tip"));
    close->setToolTip(tr("Close Tip"));
    auto* message = new QLabel(FilterTip::message(), filterTipView_);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    auto* action = new QPushButton(FilterTip::actionTitle(), filterTipView_);
    layout->addWidget(title, 0, 0);
    layout->addWidget(close, 0, 1, Qt::AlignRight | Qt::AlignTop);
    layout->addWidget(message, 1, 0, 1, 2);
    layout->addWidget(action, 2, 0, 1, 2, Qt::AlignLeft);
    // Closing retires the tip for good, as choosing its action does.
    connect(close, &QToolButton::clicked, this, [this] {
        filterTip_.close();
        closeFilterTip();
    });
    connect(action, &QPushButton::clicked, this, [this] {
        filterTip_.enableFilter();
        closeFilterTip();
    });
    filterTipView_->setFixedWidth(300);
    filterTipView_->adjustSize();
    placeFilterTip();
    filterTipView_->show();
    filterTipView_->raise();
}

void HistoryPane::placeFilterTip() {
    if (filterTipView_ == nullptr) {
        return;
    }
    filterTipView_->move(filterButton_->mapTo(this, QPoint(0, filterButton_->height() + 4)));
}

void HistoryPane::closeFilterTip() {
    if (filterTipView_ != nullptr) {
        filterTipView_->hide();
        filterTipView_->deleteLater();
        filterTipView_ = nullptr;
    }
}

void HistoryPane::setLanguageModel(LanguageModel* model) {
    languageModel_ = model;
    pane_.setLanguageModel(model);
    // The inspector offers the explanation on the same terms as the list's menu.
    if (pane_.offersExplanation()) {
        commandInspector_->setExplainCommand(
            [this](const QString& command) { explainCommand(command); });
    } else {
        commandInspector_->setExplainCommand(nullptr);
    }
}

void HistoryPane::setAddToNotebookMenu(NotebookMenuFactory make) {
    notebookMenu_ = std::move(make);
    pane_.setOffersNotebooks(static_cast<bool>(notebookMenu_));
    notebookButtonAction_->setVisible(static_cast<bool>(notebookMenu_));
    notebookGap_->setVisible(static_cast<bool>(notebookMenu_));
    if (!notebookMenu_) {
        commandInspector_->setAddToNotebook(nullptr);
        return;
    }
    // The inspector's button opens the menu below itself for the run it shows.
    commandInspector_->setAddToNotebook([this](const std::vector<std::string>& commands) {
        if (inspectorNotebookMenu_) {
            inspectorNotebookMenu_->close();
        }
        inspectorNotebookMenu_ = popUpNotebookMenu(commandInspector_->notebookButton(), commands);
    });
}

QMenu* HistoryPane::popUpNotebookMenu(QWidget* anchor, std::vector<std::string> commands) {
    QMenu* menu = notebookMenu_(std::move(commands), anchor);
    // Deleted once closed; a chosen entry has run by then.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
    return menu;
}

void HistoryPane::setNotebooksAvailable(bool available, const QString& reason) {
    notebooksAvailable_ = available;
    // The reason, as plain text: a tool tip that looks like markup would be drawn as such.
    setPlainToolTip(*notebookButton_,
                    available || reason.isEmpty() ? AddToNotebookMenu::title() : reason);
    showNotebookButton();
}

void HistoryPane::showNotebookButton() {
    // The list shows exactly the loaded runs of the selection.
    // The toolbar hands its item's state down to the button.
    notebookButtonAction_->setEnabled(notebooksAvailable_ &&
                                      list_->selectionModel()->hasSelection());
}

void HistoryPane::explainCommand(const QString& command) {
    if (languageModel_ == nullptr) {
        return;
    }
    if (explainSheet_) {
        explainSheet_->close();
    }
    explainSheet_ = ExplainCommandSheet::present(command, *languageModel_, this);
}

void HistoryPane::requestDeletion(const std::set<std::string>& ids) {
    if (deleter_ == nullptr) {
        return;
    }
    if (model_.isSearching()) {
        return;  // the list shows no search's rows
    }
    // The search whose rows are asked about: counting their other runs takes a while, and
    // another search shown meanwhile makes the question moot.
    deleter_->prepare(
        ids, this,
        [this, searched = model_.loadedQuery()](std::optional<PendingHistoryDeletion> pending) {
            if (pending && !model_.isSearching() && model_.loadedQuery() == searched) {
                showDeletion(*pending);
            }
        });
}

void HistoryPane::showDeletion(const PendingHistoryDeletion& pending) {
    if (deletionDialog_) {
        deletionDialog_->close();
    }
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Delete from History"), pending.question(),
                                QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(pending.message());
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    const auto titles = pending.buttons();
    std::vector<std::pair<QAbstractButton*, bool>> choices;
    for (size_t index = 0; index < titles.size(); ++index) {
        // With other runs, the first button deletes every run.
        const bool everyRun = titles.size() > 1 && index == 0;
        choices.emplace_back(box->addButton(titles[index], QMessageBox::DestructiveRole), everyRun);
    }
    box->setDefaultButton(box->addButton(QMessageBox::Cancel));
    box->setEscapeButton(QMessageBox::Cancel);
    // The deletion runs after the dialog closed, in the window's deleter, which outlives
    // this pane and reports failures to the window.
    connect(box, &QMessageBox::buttonClicked, this,
            [this, choices, ids = pending.ids,
             deleter = QPointer<HistoryDeleter>(deleter_)](QAbstractButton* clicked) {
                for (const auto& [button, everyRun] : choices) {
                    if (button == clicked && deleter) {
                        const bool every = everyRun;
                        QMetaObject::invokeMethod(
                            deleter, [deleter, ids, every] { deleter->deleteRuns(ids, every); },
                            Qt::QueuedConnection);
                    }
                }
            });
    deletionDialog_ = box;
    box->open();
}

void HistoryPane::showContent() {
    if (const auto& error = model_.error()) {
        failureTitle_->setText(*error);
        content_->setCurrentWidget(failure_);
    } else {
        content_->setCurrentWidget(list_);
    }
}

void HistoryPane::showItems(const ItemsChange&) {
    showOverlay();
}

void HistoryPane::showSelection() {
    applyingSelection_ = true;
    list_->selectionModel()->select(listModel_.selection(model_.selectedItemIDs()),
                                    QItemSelectionModel::ClearAndSelect);
    applyingSelection_ = false;
    showNotebookButton();
    showInspector();
}

void HistoryPane::takeSelection() {
    if (applyingSelection_) {
        return;
    }
    std::set<std::string> ids;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows()) {
        ids.insert(index.data(idRole).toString().toStdString());
    }
    // Selected ids that are no longer loaded stay selected, as the model keeps them.
    if (!model_.selectedItemIDs().empty()) {
        std::unordered_set<std::string> loaded;
        loaded.reserve(model_.items().size());
        for (const auto& item : model_.items()) {
            loaded.insert(item.id());
        }
        for (const auto& id : model_.selectedItemIDs()) {
            if (!loaded.contains(id)) {
                ids.insert(id);
            }
        }
    }
    model_.setSelectedItemIDs(ids);
}

void HistoryPane::showInspector() {
    const bool presented = pane_.isInspectorPresented();
    details_->setChecked(presented);
    inspector_->setVisible(presented);
    // A hidden column inspects nothing, so that it loads nothing; shown again, it loads anew.
    const auto item = presented ? pane_.inspectedItem() : std::nullopt;
    commandInspector_->model().setItem(item);
    if (item) {
        inspector_->setCurrentWidget(commandInspector_);
    } else {
        inspectorTitle_->setText(tr("No Command Selected"));
        inspectorText_->setText(
            tr("Select a command to see when and where it ran, and how often."));
        inspector_->setCurrentWidget(noSelection_);
    }
}

HorizontalSizeClass HistoryPane::sizeClass() const {
    return horizontalSizeClass(width());
}

void HistoryPane::showSizeClass() {
    const bool regular = sizeClass() == HorizontalSizeClass::regular;
    for (QAction* item : regularItems_) {
        item->setVisible(regular);
    }
}

void HistoryPane::showFilterIcon() {
    const bool active = pane_.filterIconName() == "cone.fill";
    filterButton_->setIcon(QIcon::fromTheme("view-filter"));
    // The button's text is bold while something narrows or groups the list, also where the
    // theme has no filter icon.
    QFont font = filterButton_->font();
    font.setBold(active);
    filterButton_->setFont(font);
}

std::unique_ptr<QMenu> HistoryPane::makeContextMenu(const std::set<std::string>& ids) {
    const auto entries = pane_.contextMenu(ids);
    if (entries.empty()) {
        return nullptr;
    }
    auto menu = std::make_unique<QMenu>(this);
    fillMenu(*menu, entries, {}, [this, ids](QMenu& parent) -> QMenu* {
        return notebookMenu_ ? notebookMenu_(pane_.notebookCommands(ids), &parent) : nullptr;
    });
    return menu;
}

std::unique_ptr<QMenu> HistoryPane::makeFilterMenu() {
    auto menu = std::make_unique<QMenu>(this);
    fillMenu(*menu, pane_.filterMenu(),
             [this](QMenu& parentMenu) { return new HistoryDateFilterMenu(model_, &parentMenu); });
    return menu;
}

void HistoryPane::openContextMenu(const QPoint& position) {
    QPoint at = position;
    QModelIndex index = list_->indexAt(position);
    if (!index.isValid()) {
        // The Menu key (or a click beside the rows) opens the menu of the selection at the
        // current row.
        index = list_->currentIndex();
        if (!index.isValid()) {
            return;
        }
        at = list_->visualRect(index).center();
    }
    // A click outside the selection first selects that row; the menu acts on the selection.
    if (!list_->selectionModel()->isSelected(index)) {
        list_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
    auto menu = makeContextMenu(model_.selectedItemIDs());
    if (!menu) {
        return;
    }
    QMenu* shown = menu.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(list_->viewport()->mapToGlobal(at));
}

}  // namespace korvane
