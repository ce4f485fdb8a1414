/*
 * Lays the dashboard's summary tiles out in a grid. The constructor builds one panel for each tile
 * of a SummaryTilesModel made without data, with a tinted dot, a title, a large value and a
 * caption-sized detail, and keeps their labels in tiles_. showContent computes the tiles again
 * into shown_, then fills in values, tooltips and accessible text. setWide asks the model for a
 * column count from the wide flag, the text size and mostThatFit, and places the panels again only
 * when that count changes. chooseDetails then picks each detail's long or short form for its
 * label's width. shown_ is indexed by tiles_'s positions, so the model has to give the same number
 * of tiles for every input.
 */
#include "Korvane/insights/views/SummaryTilesView.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Korvane/insights/views/ElidedLabel.h"
#include "Korvane/insights/views/InsightPanel.h"
#include "KorvaneQtSupport/PlainToolTip.h"

namespace korvane {

SummaryTilesView::SummaryTilesView(QWidget* parent) : InsightsCardView(parent) {
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(12);
    // Even without data, the model gives each tile's title and tint, which fixes how many panels
    // exist; the values come later from showContent.
    const auto model = SummaryTilesModel(std::nullopt, std::nullopt).tiles();
    for (const auto& tile : model) {
        auto* panel = new InsightPanel(this);
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        // The heading: a dot in the tile's tint for its symbol, then the title.
        auto* heading = new QHBoxLayout();
        heading->setSpacing(6);
        auto* symbol = new QLabel(QStringLiteral("●"), panel);
        QPalette tinted = symbol->palette();
        tinted.setColor(QPalette::WindowText, InsightPanel::roleColor(*this, tile.tint));
        symbol->setPalette(tinted);
        heading->addWidget(symbol);
        auto* title = new ElidedLabel(tile.title, Qt::ElideRight, panel);
        QPalette secondary = title->palette();
        secondary.setColor(QPalette::WindowText, InsightPanel::roleColor(*this, "secondary", 0.75));
        title->setPalette(secondary);
        heading->addWidget(title, 1);
        column->addLayout(heading);
        auto* value = new ElidedLabel(QString(), Qt::ElideRight, panel);
        QFont large = value->font();
        // For example, a 10 pt default font gives a 17 pt demibold value.
        large.setPointSizeF(large.pointSizeF() * 1.7);
        large.setWeight(QFont::DemiBold);
        value->setFont(large);
        auto* detail = new ElidedLabel(QString(), Qt::ElideRight, panel);
        detail->setForegroundRole(QPalette::PlaceholderText);
        QFont caption = detail->font();
        caption.setPointSizeF(caption.pointSizeF() * 0.9);
        detail->setFont(caption);
        // A space keeps the line's height when the tile has no detail.
        detail->setText(QStringLiteral(" "));
        // With an Ignored horizontal policy the grid can make a label narrower than its text, so a
        // long title or detail is elided rather than widening the tile.
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        for (QLabel* label : {value, detail}) {
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            column->addWidget(label);
        }
        panel->setAccessibleName(tile.title);
        // tiles_ follows the order of the model's tiles, the indexes gridRows returns.
        tiles_.push_back({panel, symbol, title, value, detail});
    }
    shown_ = model;
    // columns_ starts at 0, so unless the model returns 0, this first setWide places the tiles.
    setWide(true);
    chooseDetails();
}

bool SummaryTilesView::usesLargeText() {
    const double platform = QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF();
    const double application = QApplication::font().pointSizeF();
    // Example: a 10 pt platform font with a 15 pt application font counts as large, and 14 pt does
    // not. A platform font sized in pixels reports -1 and never counts.
    return platform > 0 && application >= 1.5 * platform;
}

void SummaryTilesView::showContent(const InsightsDashboardContent& content) {
    // A result that failed holds zeros, which the history does not: its tiles show no value
    // but the reason.
    shown_ = SummaryTilesModel(content.summary(), content.activity(),
                               {content.failureReason(InsightsCard::summary),
                                content.failureReason(InsightsCard::hourSlots)})
                 .tiles();
    for (size_t index = 0; index < tiles_.size(); ++index) {
        const auto& tile = shown_[index];
        tiles_[index].value->setText(tile.value);
        const QString failure = tile.failure.value_or(QString());
        tiles_[index].panel->setToolTip(plainToolTip(failure));
        tiles_[index].panel->setAccessibleDescription(
            failure.isEmpty() ? tile.value : tile.value + QLatin1Char(' ') + failure);
    }
    // Longer values may need more room per tile.
    setWide(wide_);
    chooseDetails();
}

int SummaryTilesView::mostThatFit() const {
    // A tile needs room for its whole heading and value; its detail has a shorter form or
    // is shortened with "…".
    int needed = 0;
    // Takes the widest heading or value across all tiles, since the used columns stretch equally
    // and so share one width.
    for (size_t index = 0; index < tiles_.size(); ++index) {
        const TileWidgets& tile = tiles_[index];
        // The 6 matches the heading's spacing between the dot and the title.
        const int heading = tile.symbol->sizeHint().width() + 6 +
                            tile.title->fontMetrics().horizontalAdvance(tile.title->text());
        const int value = tile.value->fontMetrics().horizontalAdvance(shown_[index].value);
        needed = std::max({needed, heading, value});
    }
    needed += 2 * InsightPanel::inset;
    const int spacing = grid_->horizontalSpacing();
    // n tiles fit when n*needed + (n-1)*spacing <= width, which gives (width + spacing) / (needed
    // + spacing). For example, width 700, needed 120 and spacing 12 give 712 / 132 = 5.
    return needed > 0 ? (width() + spacing) / (needed + spacing) : 5;
}

void SummaryTilesView::setWide(bool wide) {
    wide_ = wide;
    // mostThatFit is measured again on each call, because it depends on the current width and on
    // the values in shown_.
    const int columns = SummaryTilesModel::columns(wide_, usesLargeText(), mostThatFit());
    if (columns != columns_) {
        columns_ = columns;
        // Placing again only on a change keeps a resize from taking the grid apart when the column
        // count stays the same.
        placeTiles();
    }
}

void SummaryTilesView::placeTiles() {
    for (const auto& tile : tiles_) {
        grid_->removeWidget(tile.panel);
    }
    for (QWidget* placeholder : placeholders_) {
        grid_->removeWidget(placeholder);
        placeholder->deleteLater();
    }
    placeholders_.clear();
    // Of the grid's first five columns, the used ones share the width equally and the others get
    // no stretch, so dropping from five columns to two leaves no empty stretched columns.
    for (int column = 0; column < 5; ++column) {
        grid_->setColumnStretch(column, column < columns_ ? 1 : 0);
    }
    const auto rows = SummaryTilesModel::gridRows(columns_);
    for (size_t row = 0; row < rows.size(); ++row) {
        for (size_t column = 0; column < rows[row].size(); ++column) {
            // gridRows gives each row as optional indexes into tiles_.
            if (const auto index = rows[row][column]) {
                grid_->addWidget(tiles_[static_cast<size_t>(*index)].panel, static_cast<int>(row),
                                 static_cast<int>(column));
            } else {
                // An empty cell keeps the last row's tiles as wide as the columns above.
                auto* placeholder = new QWidget(this);
                placeholders_.push_back(placeholder);
                grid_->addWidget(placeholder, static_cast<int>(row), static_cast<int>(column));
            }
        }
    }
}

// Runs after each resize and content change, because it measures the label's current width. With
// width 0, before layout, the long detail stays.
void SummaryTilesView::chooseDetails() {
    for (size_t index = 0; index < tiles_.size(); ++index) {
        const auto& tile = shown_[index];
        QLabel* label = tiles_[index].detail;
        QString text = tile.detail.value_or(QStringLiteral(" "));
        const int room = label->width();
        // Example: a detail 180 px wide in a 150 px label switches to shortDetail when the tile
        // has one. Otherwise the long text stays and the label shortens it with an ellipsis.
        if (tile.shortDetail && room > 0 && label->fontMetrics().horizontalAdvance(text) > room) {
            text = *tile.shortDetail;
        }
        label->setText(text);
    }
}

void SummaryTilesView::resizeEvent(QResizeEvent* event) {
    InsightsCardView::resizeEvent(event);
    // The dashboard says when its columns change; the width only changes how many fit.
    setWide(wide_);
    chooseDetails();
}

}  // namespace korvane
