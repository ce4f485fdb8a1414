#include "Korvane/history/views/HistoryDateFilterMenu.h"

#include <QActionGroup>
#include <QPainter>
#include <QPixmap>
#include <optional>

namespace korvane {

namespace {

// A calendar sheet, with a clock badge while a filter narrows the dates; the theme's icon
// where it has one.
QIcon calendarIcon(bool badge, const QColor& ink) {
    const QString themeName = badge ? "view-calendar-time-spent" : "view-calendar";
    if (QIcon::hasThemeIcon(themeName)) {
        return QIcon::fromTheme(themeName);
    }
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, 2.5));
    painter.drawRoundedRect(QRectF(3, 6, 22, 20), 3, 3);
    painter.drawLine(QPointF(3, 12), QPointF(25, 12));
    painter.drawLine(QPointF(9, 3), QPointF(9, 8));
    painter.drawLine(QPointF(19, 3), QPointF(19, 8));
    if (badge) {
        painter.setBrush(ink);
        painter.drawEllipse(QPointF(24, 24), 7, 7);
        painter.setPen(QPen(Qt::white, 1.8));
        painter.drawLine(QPointF(24, 24), QPointF(24, 19.5));
        painter.drawLine(QPointF(24, 24), QPointF(27, 24));
    }
    return QIcon(pixmap);
}

}  // namespace

HistoryDateFilterMenu::HistoryDateFilterMenu(SearchViewModel& model, QWidget* parent)
    //: The menu of the history's date filters.
    : QMenu(tr("Date"), parent), model_(model) {
    menuAction()->setObjectName("dateMenu");
    setAccessibleName(tr("Date"));
    // The items stay for the menu's life (a chosen item is never deleted while it fires);
    // refresh() updates their checks and the custom range's item.
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    const auto addChoice = [&](const QString& title, std::optional<HistoryDateFilter> value) {
        QAction* action = addAction(title);
        action->setCheckable(true);
        group->addAction(action);
        // Choosing the checked item assigns an equal value, which starts no search.
        connect(action, &QAction::triggered, this, [this, value] { model_.setFilterDate(value); });
        choices_.push_back({action, value});
    };
    //: Date filter of the history: no filter.
    addChoice(tr("Any Date"), std::nullopt);
    for (const auto& preset : HistoryDateFilter::presets()) {
        addChoice(model_.title(preset), preset);
    }
    // The active custom range, shown only while there is one; choosing it changes nothing.
    customRange_ = addAction(QString());
    customRange_->setCheckable(true);
    group->addAction(customRange_);
    addSeparator();
    //: Opens the dialog that picks the first and last day of the history shown.
    QAction* custom = addAction(tr("Custom Range…"));
    connect(custom, &QAction::triggered, this, &HistoryDateFilterMenu::customRangeRequested);

    connect(&model_, &SearchViewModel::filterDateChanged, this, &HistoryDateFilterMenu::refresh);
    // The custom range's title follows the clock and the time zone.
    connect(this, &QMenu::aboutToShow, this, &HistoryDateFilterMenu::refresh);
    refresh();
}

QString HistoryDateFilterMenu::iconName() const {
    return model_.filterDate() ? "calendar.badge.clock" : "calendar";
}

void HistoryDateFilterMenu::refresh() {
    const auto& filter = model_.filterDate();
    setIcon(calendarIcon(filter.has_value(), palette().color(QPalette::WindowText)));
    menuAction()->setProperty("iconName", iconName());
    const bool range = filter && filter->kind() == HistoryDateFilter::Kind::days;
    customRange_->setVisible(range);
    customRange_->setText(range ? model_.title(*filter) : QString());
    customRange_->setChecked(range);
    for (const auto& [action, value] : choices_) {
        action->setChecked(value == filter);
    }
}

}  // namespace korvane
