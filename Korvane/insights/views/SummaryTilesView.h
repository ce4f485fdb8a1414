#pragma once

#include <QGridLayout>
#include <QLabel>
#include <vector>

#include "Korvane/insights/SummaryTilesModel.h"
#include "Korvane/insights/views/InsightsCardFactory.h"

namespace korvane {

// The five number tiles in five columns on a wide dashboard (three when five would cut their
// titles or values), else in two (one with large text).
class SummaryTilesView final : public InsightsCardView {
    Q_OBJECT

  public:
    explicit SummaryTilesView(QWidget* parent = nullptr);

    void showContent(const InsightsDashboardContent& content) override;
    void setDashboardColumns(int columns) override { setWide(columns >= 2); }
    // Lays the tiles out for `wide` (two or more card columns) and the text size.
    void setWide(bool wide);

    int columns() const { return columns_; }
    const QLabel& valueLabel(int tile) const { return *tiles_[static_cast<size_t>(tile)].value; }
    const QLabel& detailLabel(int tile) const { return *tiles_[static_cast<size_t>(tile)].detail; }
    // Whether the application font is at least 1.5 times the platform's default.
    static bool usesLargeText();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct TileWidgets {
        QWidget* panel;
        QLabel* symbol;
        QLabel* title;
        QLabel* value;
        QLabel* detail;
    };

    // How many tiles fit side by side at the current width.
    int mostThatFit() const;
    void placeTiles();
    void chooseDetails();

    std::vector<TileWidgets> tiles_;
    std::vector<SummaryTilesModel::Tile> shown_;
    QGridLayout* grid_;
    std::vector<QWidget*> placeholders_;
    int columns_ = 0;
    bool wide_ = true;
};

}  // namespace korvane
