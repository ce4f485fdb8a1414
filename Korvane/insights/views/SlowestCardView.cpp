/*
 * Fills a ranked card with the slowest commands. Each row is a command_rows bar row in the brown
 * tint, and its column of figures is built here. showContent passes the snapshot's slowest data,
 * or nullopt when there is no snapshot, to showData. showData makes the rows again only when that
 * data differs from what it showed last.
 */
#include "Korvane/insights/views/SlowestCardView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Korvane/insights/SlowestCardModel.h"
#include "Korvane/insights/views/CommandRows.h"

namespace korvane {

namespace {

QWidget* slowRow(const SlowestCardModel::Row& row, const InsightsActions& actions) {
    // The figure column stacks the average, right-aligned in the window's text colour, over a
    // right-aligned line holding the maximum and the run count. The object names let each label be
    // found by name.
    QWidget* widget = command_rows::commandBarRow(
        row.command, row.fraction, "brown",
        [&row](QVBoxLayout& figures, QWidget& owner) {
            auto* average = command_rows::figureLabel(row.average, "secondary", false, &owner);
            average->setObjectName("average");
            average->setForegroundRole(QPalette::WindowText);
            figures.addWidget(average, 0, Qt::AlignRight);
            auto* details = new QHBoxLayout;
            details->setSpacing(6);
            auto* maximum = command_rows::figureLabel(row.maximum, "secondary", true, &owner);
            maximum->setObjectName("maximum");
            details->addWidget(maximum);
            auto* runs = command_rows::figureLabel(row.runs, "secondary", true, &owner);
            runs->setObjectName("runs");
            details->addWidget(runs);
            figures.addLayout(details);
            figures.setAlignment(details, Qt::AlignRight);
        },
        actions);
    widget->setObjectName("slowestRow");
    // Screen readers get the three figures joined by commas, since they sit in separate labels.
    widget->setAccessibleDescription(row.average + QStringLiteral(", ") + row.maximum +
                                     QStringLiteral(", ") + row.runs);
    return widget;
}

}  // namespace

SlowestCardView::SlowestCardView(InsightsActions actions, QWidget* parent)
    : RankedCardView(std::move(actions), lookOf<SlowestCardModel>("player-time", "brown"), parent) {
}

void SlowestCardView::showContent(const InsightsDashboardContent& content) {
    const auto& snapshot = content.snapshot();
    showData<SlowestCardModel>(snapshot ? snapshot->slowest : std::nullopt, slowRow);
}

}  // namespace korvane
