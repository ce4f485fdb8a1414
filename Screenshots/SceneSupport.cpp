#include "Screenshots/SceneSupport.h"

#include <QVBoxLayout>

#include "Korvane/history/HistoryPaneModel.h"
#include "Korvane/history/SearchViewModel.h"
#include "Korvane/history/views/HistoryPane.h"
#include "Korvane/shell/views/MainWindow.h"

namespace korvane::screenshots {

std::unique_ptr<QWidget> dialogPage(std::unique_ptr<QMessageBox> box) {
    auto page = std::make_unique<QWidget>();
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(0, 0, 0, 0);
    box->setWindowFlags(Qt::Widget);
    box->setWindowModality(Qt::NonModal);
    layout->addWidget(box.release());
    return page;
}

void resetHistoryChoices(UserDefaults& defaults) {
    defaults.setValue(HistoryPaneModel::inspectorKey, true);
    defaults.remove(HistoryPaneModel::compactViewKey);
    defaults.remove(SearchViewModel::groupDuplicateCommandsKey);
    defaults.remove(SearchViewModel::hideFailedCommandsKey);
}

std::unique_ptr<QWidget> historyWindow(SceneContext& context) {
    resetHistoryChoices(context.defaults);
    auto window = std::make_unique<MainWindow>(context.dataService, context.notebooks,
                                               context.defaults, nullptr, context.clock);
    window->startup().setLoginItemSwitch([](bool) {});
    return window;
}

std::pair<std::unique_ptr<QWidget>, SearchViewModel*> historyPanePage(SceneContext& context,
                                                                      HistoryStore& store,
                                                                      bool inspector) {
    resetHistoryChoices(context.defaults);
    if (!inspector) {
        context.defaults.setValue(HistoryPaneModel::inspectorKey, false);
    }
    auto page = std::make_unique<QWidget>();
    auto* model =
        new SearchViewModel(store, context.defaults, context.clock, &Calendar::current, page.get());
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new HistoryPane(*model, context.defaults, context.clock));
    return {std::move(page), model};
}

}  // namespace korvane::screenshots
