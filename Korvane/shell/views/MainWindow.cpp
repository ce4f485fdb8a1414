#include "Korvane/shell/views/MainWindow.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QSplitter>

namespace korvane {

namespace {

constexpr int historyRow = 0;
constexpr int statisticsRow = 1;

QLabel* placeholderPage(QWidget* parent) {
    auto* page = new QLabel(parent);
    page->setTextFormat(Qt::PlainText);
    page->setAlignment(Qt::AlignCenter);
    page->setWordWrap(true);
    return page;
}

}  // namespace

MainWindow::MainWindow(ServiceThread& dataService, UserDefaults& defaults, TipsStore* tips,
                       Clock& clock, QWidget* parent)
    : QMainWindow(parent),
      model_(dataService, defaults, tips, clock),
      sidebar_(new QListWidget(this)),
      pages_(new QStackedWidget(this)),
      historyPage_(placeholderPage(pages_)),
      statisticsPage_(placeholderPage(pages_)) {
    // The product name, not a translatable text.
    setWindowTitle("Korvane");
    setMinimumSize(640, 400);

    sidebar_->setAccessibleName(tr("Sidebar"));
    sidebar_->addItem(tr("History"));
    sidebar_->addItem(tr("Statistics"));
    sidebar_->setMinimumWidth(160);
    sidebar_->setMaximumWidth(260);
    statisticsPage_->setText(tr("Statistics"));
    pages_->addWidget(historyPage_);
    pages_->addWidget(statisticsPage_);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(sidebar_);
    splitter->addWidget(pages_);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    splitter->setSizes({200, 800});
    setCentralWidget(splitter);

    connect(sidebar_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row == historyRow) {
            model_.setSelectedItem(NavigationItem::search());
        } else if (row == statisticsRow) {
            model_.setSelectedItem(NavigationItem::stats());
        }
    });
    connect(&model_, &WindowModel::selectedItemChanged, this, &MainWindow::showSelection);
    connect(&model_, &WindowModel::totalHistoryCountChanged, this, &MainWindow::showCount);
    showSelection();
    showCount();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    model_.observeChanges();
}

void MainWindow::showSelection() {
    const auto& item = model_.selectedItem();
    const int row = item && item->kind == NavigationItem::Kind::stats ? statisticsRow : historyRow;
    if (sidebar_->currentRow() != row) {
        sidebar_->setCurrentRow(row);
    }
    pages_->setCurrentIndex(row);
}

void MainWindow::showCount() {
    const auto& count = model_.totalHistoryCount();
    if (!count) {
        historyPage_->setText(tr("History"));
        return;
    }
    //: The History page until its list exists; %Ln is the number of recorded commands.
    historyPage_->setText(tr("%Ln command(s) recorded", nullptr, static_cast<int>(*count)));
}

}  // namespace korvane
