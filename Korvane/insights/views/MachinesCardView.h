#pragma once

#include <QWidget>

#include "Korvane/insights/MachinesCardModel.h"
#include "Korvane/insights/views/InsightCard.h"
#include "Korvane/insights/views/InsightsCardFactory.h"

namespace korvane {

// The machines-and-shells card: for the hosts and then the shells, a bar split in proportion
// to their commands over a chip per entry with its colour, name and share.
class MachinesCardView final : public InsightsCardView {
    Q_OBJECT

  public:
    explicit MachinesCardView(QWidget* parent = nullptr);

    void showContent(const InsightsDashboardContent& content) override;

    const InsightCard& card() const { return *card_; }

  private:
    InsightCard* card_;
    QWidget* blocks_;
    std::optional<std::vector<NamedCount>> shownHosts_;
    std::optional<std::vector<NamedCount>> shownShells_;
};

// A bar of one block: its entries' segments side by side across the whole width, in order,
// clipped to a rounded rectangle.
class ProportionBar final : public QWidget {
    Q_OBJECT

  public:
    explicit ProportionBar(std::vector<MachinesCardModel::Segment> segments,
                           QWidget* parent = nullptr);

    // The segments' left edges and widths at the current width.
    std::vector<std::pair<double, double>> segmentSpans() const;
    QSize sizeHint() const override { return {120, MachinesCardModel::barHeight}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<MachinesCardModel::Segment> segments_;
};

}  // namespace korvane
