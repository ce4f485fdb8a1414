/*
 * Wraps an AddToNotebookMenu model in a QMenu. The constructor sets the title, icon and tool tips
 * and connects aboutToShow to refresh, which rebuilds the entries from the model each time the
 * menu opens. showAvailability enables or disables the menu's action and replaces its tool tip
 * with the model's reason. It runs both at construction and after every refresh.
 */
#include "Korvane/notebooks/views/AddToNotebookMenuView.h"

#include "Korvane/history/views/MenuBuilder.h"
#include "Korvane/shared/views/Icons.h"
#include "KorvaneQtSupport/PlainToolTip.h"

namespace korvane {

AddToNotebookMenuView::AddToNotebookMenuView(NotebookStore& store, AddToNotebookMenu::Action action,
                                             QWidget* parent)
    : QMenu(AddToNotebookMenu::title(), parent), model_(store, std::move(action)) {
    setIcon(icons::named(AddToNotebookMenu::iconRole()));
    setToolTip(AddToNotebookMenu::title());
    menuAction()->setToolTip(AddToNotebookMenu::title());
    connect(this, &QMenu::aboutToShow, this, &AddToNotebookMenuView::refresh);
    showAvailability();
}

void AddToNotebookMenuView::showAvailability() {
    menuAction()->setEnabled(model_.isAvailable());
    // Off, the menu says why.
    const QString reason = model_.unavailableReason();
    // An empty reason puts back the plain title, so a tool tip set while unavailable does not stay
    // once the menu is available again.
    menuAction()->setToolTip(reason.isEmpty() ? AddToNotebookMenu::title() : plainToolTip(reason));
}

AddToNotebookMenuView* AddToNotebookMenuView::forCommands(NotebookStore& store,
                                                          std::vector<std::string> commands,
                                                          QWidget* parent) {
    return new AddToNotebookMenuView(
        store, AddToNotebookMenu::appendingCommands(store, std::move(commands)), parent);
}

void AddToNotebookMenuView::refresh() {
    clear();
    // clear() leaves the folder submenus of the last opening behind as children.
    qDeleteAll(findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly));
    fillMenu(*this, model_.entries());
    showAvailability();
}

}  // namespace korvane
