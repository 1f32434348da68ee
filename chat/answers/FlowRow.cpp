/*
 * Wraps items into rows: place does the arithmetic on plain sizes, and the layout calls it for its
 * hint, its height at a width and the final positions, so measuring and placing follow the same
 * rules. Those calls take their input from sizes(), which leaves out empty items. The layout owns
 * its items and deletes them at the end.
 */
#include "chat/answers/FlowRow.h"

#include <algorithm>
#include <cmath>

namespace orvan {

FlowRowGeometry::Placement FlowRowGeometry::place(const std::vector<QSizeF>& sizes, double spacing, double width) {
    Placement out;
    double x = 0;
    double y = 0;
    double rowHeight = 0;
    double widest = 0;
    for (const QSizeF& size : sizes) {
        // With spacing 6 and width 131, three items of 40 would start at 0, 46 and 92; 92 + 40 =
        // 132 passes the edge, so the third starts a new row. Testing x > 0 keeps a row's first
        // item in place.
        if (x > 0 && x + size.width() > width) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        out.origins.emplace_back(x, y);
        x += size.width() + spacing;
        // x already includes the gap after this item, which doesn't count as width.
        widest = std::max(widest, x - spacing);
        rowHeight = std::max(rowHeight, size.height());
    }
    out.size = QSizeF(widest, y + rowHeight);
    return out;
}

FlowRow::FlowRow(double spacing, QWidget* parent) : QLayout(parent), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowRow::~FlowRow() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowRow::addItem(QLayoutItem* item) { items_.append(item); }
int FlowRow::count() const { return static_cast<int>(items_.size()); }
QLayoutItem* FlowRow::itemAt(int index) const { return index >= 0 && index < items_.size() ? items_[index] : nullptr; }
QLayoutItem* FlowRow::takeAt(int index) { return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr; }

std::vector<QSizeF> FlowRow::sizes() const {
    std::vector<QSizeF> out;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) out.emplace_back(item->sizeHint());
    return out;
}

int FlowRow::heightForWidth(int width) const {
    return static_cast<int>(std::ceil(FlowRowGeometry::place(sizes(), spacing_, width).size.height()));
}

QSize FlowRow::sizeHint() const { return FlowRowGeometry::place(sizes(), spacing_).size.toSize(); }

// Width 0 lets a parent narrow the layout until it wraps; the height is that of the tallest item.
QSize FlowRow::minimumSize() const {
    QSize widest;
    for (const QSizeF& size : sizes()) widest = widest.expandedTo(size.toSize());
    return QSize(0, widest.height());
}

void FlowRow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const auto placement = FlowRowGeometry::place(sizes(), spacing_, rect.width());
    std::size_t i = 0;
    for (QLayoutItem* item : items_) {
        // An empty item has no origin, so i moves on only for the items sizes() counted.
        if (item->isEmpty()) continue;
        const QPointF origin = placement.origins[i++];
        item->setGeometry(QRect(rect.topLeft() + origin.toPoint(), item->sizeHint()));
    }
}

}  // namespace orvan
