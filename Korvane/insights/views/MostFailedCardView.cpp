/*
 * Builds the most-failed card on RankedCardView. showContent passes the snapshot's mostFailed
 * list, or none without a snapshot, to showData with failedRow. failedRow makes each entry a red
 * command bar with its figures at the right.
 */
#include "Korvane/insights/views/MostFailedCardView.h"

#include "Korvane/insights/MostFailedCardModel.h"
#include "Korvane/insights/views/CommandRows.h"

namespace korvane {

namespace {

QWidget* failedRow(const MostFailedCardModel::Row& row, const InsightsActions& actions) {
    QWidget* widget = command_rows::commandBarRow(
        row.command, row.fraction, "red",
        [&row](QVBoxLayout& figures, QWidget& owner) {
            auto* failed = command_rows::figureLabel(row.failed, "red", false, &owner);
            failed->setObjectName("failed");
            figures.addWidget(failed, 0, Qt::AlignRight);
            auto* ok = command_rows::figureLabel(row.ok, "secondary", true, &owner);
            ok->setObjectName("ok");
            figures.addWidget(ok, 0, Qt::AlignRight);
        },
        actions);
    widget->setObjectName("mostFailedRow");
    // The description joins both figures, so a screen reader hears the failed and ok counts with
    // the row.
    widget->setAccessibleDescription(row.failed + QStringLiteral(", ") + row.ok);
    return widget;
}

}  // namespace

MostFailedCardView::MostFailedCardView(InsightsActions actions, QWidget* parent)
    : RankedCardView(std::move(actions), lookOf<MostFailedCardModel>("dialog-warning", "red"),
                     parent) {}

void MostFailedCardView::showContent(const InsightsDashboardContent& content) {
    const auto& snapshot = content.snapshot();
    showData<MostFailedCardModel>(snapshot ? snapshot->mostFailed : std::nullopt, failedRow);
}

}  // namespace korvane
