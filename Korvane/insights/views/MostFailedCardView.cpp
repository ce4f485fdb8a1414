#include "Korvane/insights/views/MostFailedCardView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Korvane/insights/MostFailedCardModel.h"
#include "Korvane/insights/views/CommandContextMenu.h"
#include "Korvane/insights/views/CommandRows.h"
#include "Korvane/insights/views/MeterBar.h"

namespace korvane {

namespace {

QWidget* failedRow(const MostFailedCardModel::Row& row, const InsightsActions& actions) {
    auto* widget = new QWidget;
    widget->setObjectName("mostFailedRow");
    widget->setAccessibleName(row.command);
    widget->setAccessibleDescription(row.failed + QStringLiteral(", ") + row.ok);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(12);
    auto* command = new QVBoxLayout;
    command->setSpacing(5);
    command->addWidget(command_rows::commandLabel(row.command, widget));
    command->addWidget(new MeterBar(row.fraction, "red", widget));
    layout->addLayout(command, 1);
    auto* figures = new QVBoxLayout;
    figures->setSpacing(1);
    auto* failed = command_rows::figureLabel(row.failed, "red", false, widget);
    failed->setObjectName("failed");
    figures->addWidget(failed, 0, Qt::AlignRight);
    auto* ok = command_rows::figureLabel(row.ok, "secondary", true, widget);
    ok->setObjectName("ok");
    figures->addWidget(ok, 0, Qt::AlignRight);
    layout->addLayout(figures);
    attachCommandContextMenu(*widget, row.command, actions);
    return widget;
}

}  // namespace

MostFailedCardView::MostFailedCardView(InsightsActions actions, QWidget* parent)
    : InsightsCardView(parent), actions_(std::move(actions)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    card_ = new InsightCard(MostFailedCardModel::title(), "dialog-warning", "red", this);
    card_->setSubtitle(MostFailedCardModel::subtitle());
    card_->setEmptyText(MostFailedCardModel::emptyText());
    list_ = new RankedList(MostFailedCardModel::collapsedCount, card_);
    card_->setContent(list_);
    layout->addWidget(card_);
    setAccessibleName(MostFailedCardModel::title());
}

void MostFailedCardView::showContent(const InsightsDashboardContent& content) {
    const auto& snapshot = content.snapshot();
    const MostFailedCardModel model(snapshot ? snapshot->mostFailed : std::nullopt);
    card_->setState(model.isLoaded(), model.isEmpty());
    std::vector<QWidget*> rows;
    for (const auto& row : model.rows()) {
        rows.push_back(failedRow(row, actions_));
    }
    list_->setRows(rows);
}

}  // namespace korvane
