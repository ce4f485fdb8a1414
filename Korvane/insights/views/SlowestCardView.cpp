#include "Korvane/insights/views/SlowestCardView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Korvane/insights/SlowestCardModel.h"
#include "Korvane/insights/views/CommandContextMenu.h"
#include "Korvane/insights/views/CommandRows.h"
#include "Korvane/insights/views/MeterBar.h"

namespace korvane {

namespace {

QWidget* slowRow(const SlowestCardModel::Row& row, const InsightsActions& actions) {
    auto* widget = new QWidget;
    widget->setObjectName("slowestRow");
    widget->setAccessibleName(row.command);
    widget->setAccessibleDescription(row.average + QStringLiteral(", ") + row.maximum +
                                     QStringLiteral(", ") + row.runs);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(12);
    auto* command = new QVBoxLayout;
    command->setSpacing(5);
    command->addWidget(command_rows::commandLabel(row.command, widget));
    command->addWidget(new MeterBar(row.fraction, "brown", widget));
    layout->addLayout(command, 1);
    auto* figures = new QVBoxLayout;
    figures->setSpacing(1);
    auto* average = command_rows::figureLabel(row.average, "secondary", false, widget);
    average->setObjectName("average");
    average->setForegroundRole(QPalette::WindowText);
    figures->addWidget(average, 0, Qt::AlignRight);
    auto* details = new QHBoxLayout;
    details->setSpacing(6);
    auto* maximum = command_rows::figureLabel(row.maximum, "secondary", true, widget);
    maximum->setObjectName("maximum");
    details->addWidget(maximum);
    auto* runs = command_rows::figureLabel(row.runs, "secondary", true, widget);
    runs->setObjectName("runs");
    details->addWidget(runs);
    figures->addLayout(details);
    figures->setAlignment(details, Qt::AlignRight);
    layout->addLayout(figures);
    attachCommandContextMenu(*widget, row.command, actions);
    return widget;
}

}  // namespace

SlowestCardView::SlowestCardView(InsightsActions actions, QWidget* parent)
    : InsightsCardView(parent), actions_(std::move(actions)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    card_ = new InsightCard(SlowestCardModel::title(), "player-time", "brown", this);
    card_->setSubtitle(SlowestCardModel::subtitle());
    card_->setEmptyText(SlowestCardModel::emptyText());
    list_ = new RankedList(SlowestCardModel::collapsedCount, card_);
    card_->setContent(list_);
    layout->addWidget(card_);
    setAccessibleName(SlowestCardModel::title());
}

void SlowestCardView::showContent(const InsightsDashboardContent& content) {
    const auto& snapshot = content.snapshot();
    const SlowestCardModel model(snapshot ? snapshot->slowest : std::nullopt);
    card_->setState(model.isLoaded(), model.isEmpty());
    std::vector<QWidget*> rows;
    for (const auto& row : model.rows()) {
        rows.push_back(slowRow(row, actions_));
    }
    list_->setRows(rows);
}

}  // namespace korvane
