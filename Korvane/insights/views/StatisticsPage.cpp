#include "Korvane/insights/views/StatisticsPage.h"

#include <QIcon>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace korvane {

namespace {

QIcon refreshIcon(const QWidget& widget) {
    return QIcon::fromTheme(QStringLiteral("view-refresh"),
                            widget.style()->standardIcon(QStyle::SP_BrowserReload));
}

}  // namespace

StatisticsPage::StatisticsPage(InsightsStore& store, UserDefaults& defaults,
                               const InsightsCardFactory& factory, InsightsActions actions,
                               QWidget* parent)
    : QWidget(parent),
      model_(store, defaults),
      dashboard_(new InsightsDashboard(factory, std::move(actions), this)),
      // The window moves these into its toolbar; until then they are the page's.
      picker_(new QComboBox(this)),
      refresh_(new QToolButton(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dashboard_);

    picker_->setAccessibleName(tr("Period"));
    picker_->setToolTip(tr("Period"));
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    refresh_->setIcon(refreshIcon(*this));
    refresh_->setText(tr("Refresh"));
    refresh_->setAccessibleName(tr("Refresh"));
    refresh_->setToolTip(tr("Refresh (Ctrl+R)"));
    refresh_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    refresh_->setAutoRaise(true);

    // A shortcut of a hidden page does not fire, so both work only while it is shown.
    auto* reload = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    connect(reload, &QShortcut::activated, &model_, &StatisticsPageModel::reload);
    auto* reloadAll = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(reloadAll, &QShortcut::activated, &model_, &StatisticsPageModel::reloadAll);
    connect(refresh_, &QToolButton::clicked, &model_, &StatisticsPageModel::reload);
    connect(picker_, &QComboBox::activated, this, &StatisticsPage::pickerActivated);
    connect(&model_, &StatisticsPageModel::contentChanged, this, &StatisticsPage::showContent);
    connect(&model_, &StatisticsPageModel::pickerChanged, this, &StatisticsPage::showPicker);
    showContent();
    showPicker();
}

void StatisticsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.pageShown();
}

void StatisticsPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    model_.pageHidden();
}

void StatisticsPage::showContent() {
    dashboard_->setContent(model_.content());
    refresh_->setEnabled(model_.canRefresh());
}

void StatisticsPage::showPicker() {
    const QSignalBlocker blocker(picker_);
    const auto options = model_.pickerOptions();
    // Rebuilt only when the options differ, so an open list is not pulled from under the user.
    QStringList raw;
    for (const auto& option : options) {
        raw << (option ? QString::fromStdString(option->rawValue()) : QString());
    }
    QStringList shown;
    for (int index = 0; index < picker_->count(); ++index) {
        shown << picker_->itemData(index).toString();
    }
    if (raw != shown) {
        picker_->clear();
        for (const auto& option : options) {
            if (option) {
                picker_->addItem(QString::fromStdString(option->title()),
                                 QString::fromStdString(option->rawValue()));
            } else {
                picker_->insertSeparator(picker_->count());
            }
        }
    }
    picker_->setCurrentIndex(
        static_cast<int>(raw.indexOf(QString::fromStdString(model_.period().rawValue()))));
}

void StatisticsPage::pickerActivated(int index) {
    const auto period =
        InsightsPeriod::fromRawValue(picker_->itemData(index).toString().toStdString());
    if (period) {
        model_.setPeriod(*period);
    }
}

}  // namespace korvane
