#pragma once

#include <QLayout>
#include <QList>
#include <QSize>
#include <optional>
#include <vector>

namespace korvane {

// Places its widgets left to right at their size hints and wraps them into further rows when
// the width runs out; rows are left-aligned and their widgets top-aligned. The spacing is both
// the gap between neighbours and between rows. A widget wider than the whole width sits alone
// in its row and is never shrunk.
class FlowLayout final : public QLayout {
  public:
    struct Row {
        std::vector<int> indices;
        int width = 0;
        int height = 0;
    };

    explicit FlowLayout(int spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    // Greedy rows of items of `sizes` within `maxWidth` (none: one row); an item that fits
    // exactly stays in its row, and no row is empty.
    static std::vector<Row> rows(const std::vector<QSize>& sizes, std::optional<int> maxWidth,
                                 int spacing);
    // The size the layout wants at `width` (none: unbounded): that width, or the widest row,
    // by the rows' heights and the gaps between them.
    QSize sizeFor(std::optional<int> width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

  private:
    std::vector<QSize> itemSizes() const;

    QList<QLayoutItem*> items_;
};

}  // namespace korvane
