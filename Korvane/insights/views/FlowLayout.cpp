/*
 * Implements a QLayout that keeps and owns its own list of items. It measures and places them
 * through the static rows function. sizeHint, heightForWidth and setGeometry all run rows over the
 * same item size hints, so the height it asks for matches the placement it makes.
 */
#include "Korvane/insights/views/FlowLayout.h"

#include <QWidget>
#include <algorithm>
#include <memory>

namespace korvane {

FlowLayout::FlowLayout(int spacing, QWidget* parent) : QLayout(parent) {
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (!items_.isEmpty()) {
        // The unique_ptr deletes each taken item when the loop body ends. This is how the layout
        // owns its items.
        const std::unique_ptr<QLayoutItem> item(items_.takeFirst());
    }
}

std::vector<FlowLayout::Row> FlowLayout::rows(const std::vector<QSize>& sizes,
                                              std::optional<int> maxWidth, int spacing) {
    std::vector<Row> result;
    Row current;
    for (int index = 0; index < static_cast<int>(sizes.size()); ++index) {
        const QSize size = sizes[static_cast<size_t>(index)];
        int gap = 0;
        if (!current.indices.empty()) {
            // A row breaks only when the gap plus the item would pass the limit. With a limit of
            // 100, spacing 10 and a row 60 wide, a 30-wide item fits exactly and stays, while a
            // 31-wide one starts a new row. The first item of a row never breaks, so an oversized
            // item sits alone.
            if (maxWidth && *maxWidth < spacing + current.width + size.width()) {
                result.push_back(std::move(current));
                current = Row{};
            } else {
                gap = spacing;
            }
        }
        // A row is as tall as its tallest item, and setGeometry top-aligns the rest at the row's
        // y.
        current.height = std::max(current.height, size.height());
        current.indices.push_back(index);
        current.width += size.width() + gap;
    }
    if (!current.indices.empty()) {
        result.push_back(std::move(current));
    }
    return result;
}

QSize FlowLayout::sizeFor(std::optional<int> width) const {
    const auto laidOut = rows(itemSizes(), width, spacing());
    int widest = 0;
    int height = 0;
    for (const Row& row : laidOut) {
        widest = std::max(widest, row.width);
        height += row.height;
    }
    if (!laidOut.empty()) {
        // Spacing is added only between rows, never after the last one.
        height += spacing() * static_cast<int>(laidOut.size() - 1);
    }
    // When a width is given it is returned unchanged, even if every row is narrower. Otherwise the
    // widest row sets the width.
    return {width.value_or(widest), height};
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    // QList::value returns nullptr for an index out of range, which is what QLayout expects past
    // the last item.
    return items_.value(index);
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const {
    return sizeFor(width).height();
}

QSize FlowLayout::sizeHint() const {
    return sizeFor(std::nullopt);
}

QSize FlowLayout::minimumSize() const {
    // A wide item overflows rather than widening its container.
    return {0, 0};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const auto sizes = itemSizes();
    int y = rect.top();
    // An empty layout places nothing. Each row starts at the left edge, and each row's y follows
    // the previous row's height plus spacing.
    for (const Row& row : rows(sizes, rect.width(), spacing())) {
        int x = rect.left();
        for (const int index : row.indices) {
            const QSize size = sizes[static_cast<size_t>(index)];
            items_[index]->setGeometry(QRect(QPoint(x, y), size));
            x += size.width() + spacing();
        }
        y += row.height + spacing();
    }
}

std::vector<QSize> FlowLayout::itemSizes() const {
    std::vector<QSize> sizes;
    sizes.reserve(static_cast<size_t>(items_.size()));
    for (const QLayoutItem* item : items_) {
        // An item reporting isEmpty keeps its place with a zero size, but rows and setGeometry
        // still give it a spacing gap beside its neighbours.
        sizes.push_back(item->isEmpty() ? QSize(0, 0) : item->sizeHint());
    }
    return sizes;
}

}  // namespace korvane
