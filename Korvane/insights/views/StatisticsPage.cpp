/*
 * Drives the Statistics page from a StatisticsPageModel: the model's contentChanged and
 * pickerChanged signals update the page, while the picker, the Refresh button and two shortcuts
 * call back into the model. The dashboards sit in a QStackedLayout and in dashboards_, with the
 * shown one first, at most keptDashboards of them. showContent finds or makes the dashboard for
 * the model's period and moves it to the front. It gives that dashboard the content only when it
 * differs, then switches the stack to it and carries the scroll position over. showPicker rebuilds
 * the period list only when its options change, and then selects the model's period.
 */
#include "Korvane/insights/views/StatisticsPage.h"

#include <QIcon>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <algorithm>

namespace korvane {

namespace {

// Takes the theme's refresh icon, or the style's browser-reload icon when the theme has none.
QIcon refreshIcon(const QWidget& widget) {
    return QIcon::fromTheme(QStringLiteral("view-refresh"),
                            widget.style()->standardIcon(QStyle::SP_BrowserReload));
}

}  // namespace

StatisticsPage::StatisticsPage(InsightsStore& store, UserDefaults& defaults,
                               const InsightsCardFactory& factory, InsightsActions actions,
                               QWidget* parent)
    : QWidget(parent),
      factory_(factory),
      actions_(std::move(actions)),
      model_(store, defaults),
      stack_(new QStackedLayout(this)),
      // The window moves these into its toolbar; until then they are the page's.
      picker_(new QComboBox(this)),
      refresh_(new QToolButton(this)) {
    stack_->setContentsMargins(0, 0, 0, 0);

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
    // Called once directly, so the page has a dashboard and a filled picker before any signal
    // arrives; dashboard() reads dashboards_.front(), which this first call fills.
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
    InsightsDashboardContent content = model_.content();
    // Read before the reordering below, so previous is the dashboard that was on screen before
    // this call.
    InsightsDashboard* const previous = dashboards_.empty() ? nullptr : dashboards_.front();
    const auto kept = std::find_if(dashboards_.begin(), dashboards_.end(), [&](auto* dashboard) {
        return dashboard->content().period() == content.period();
    });
    InsightsDashboard* shown = nullptr;
    // built stays true for any dashboard that already held some period's content. Only a new one
    // starts false, which forces setContent or showPeriod even if its empty content would compare
    // equal.
    bool built = true;
    // Example with keptDashboards at 3: periods A, B and C shown in turn give dashboards_ [C, B,
    // A]. Switching to D reuses A's dashboard, giving [D, C, B]. Switching back to B finds its
    // dashboard and gives [B, D, C].
    if (kept != dashboards_.end()) {
        shown = *kept;
        dashboards_.erase(kept);
    } else if (dashboards_.size() < keptDashboards) {
        shown = new InsightsDashboard(factory_, actions_, this);
        stack_->addWidget(shown);
        built = false;
    } else {
        // The period shown longest ago gives up its dashboard, which updates in place.
        shown = dashboards_.back();
        dashboards_.pop_back();
    }
    dashboards_.insert(dashboards_.begin(), shown);
    // A dashboard taken from an evicted period always differs here, because a dashboard whose
    // period matched would have been found by find_if.
    const bool changed = !built || !(shown->content() == content);
    // With no previous dashboard, or the same one again, nothing is switched: the content updates
    // in place and the scroll stays.
    if (previous == nullptr || previous == shown) {
        if (changed) {
            shown->setContent(std::move(content));
        }
    } else {
        // The dashboard takes its content before it shows, so that anything reacting to the
        // switch finds it; it then builds the cards in sight at once and the others after its
        // first paint.
        const int scrolled = previous->verticalScrollBar()->value();
        if (changed) {
            shown->showPeriod(std::move(content), scrolled);
        }
        // Copies the geometry only while the previous dashboard is visible, so the new one lays
        // out at the size on screen before it becomes current.
        if (previous->isVisible()) {
            shown->setGeometry(previous->geometry());
        }
        stack_->setCurrentWidget(shown);
        // An unchanged dashboard got no showPeriod call to carry the scroll, so the scroll is set
        // here, after it becomes current.
        if (!changed) {
            shown->verticalScrollBar()->setValue(scrolled);
        }
    }
    refresh_->setEnabled(model_.canRefresh());
}

void StatisticsPage::showPicker() {
    // Blocks the combo box's signals, so clearing it and setting its index here emit nothing.
    const QSignalBlocker blocker(picker_);
    const auto options = model_.pickerOptions();
    // Rebuilt only when the options differ, so an open list is not pulled from under the user.
    QStringList raw;
    for (const auto& option : options) {
        // A null option stands for a separator and maps to an empty string, matching the unset
        // item data of a separator row, so raw and shown compare entry by entry.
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
    // raw lines up one to one with the combo's rows, separators included. A period that is not
    // among the options gives -1, which clears the selection.
    picker_->setCurrentIndex(
        static_cast<int>(raw.indexOf(QString::fromStdString(model_.period().rawValue()))));
}

void StatisticsPage::pickerActivated(int index) {
    const auto period =
        InsightsPeriod::fromRawValue(picker_->itemData(index).toString().toStdString());
    // A row whose data gives no period, such as a separator, changes nothing.
    if (period) {
        model_.setPeriod(*period);
    }
}

}  // namespace korvane
