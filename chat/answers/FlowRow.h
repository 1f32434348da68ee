#pragma once

// FlowRow: a layout that sets its items side by side at their ideal sizes, `spacing` apart, and starts a new
// row (`spacing` below the tallest item of the row before) when the next item would pass the right edge. The
// first item of a row never moves on, so an item wider than the width stands alone and runs past the edge.

#include <QLayout>
#include <QSize>

#include <limits>
#include <vector>

namespace orvan {

namespace FlowRowGeometry {

struct Placement {
    std::vector<QPointF> origins;  // top-leading corner of each item, relative to the bounds
    QSizeF size;                   // the widest row's width, the rows' total height
};

// Places items of those ideal sizes in `width` (infinity: one row).
Placement place(const std::vector<QSizeF>& sizes, double spacing,
                double width = std::numeric_limits<double>::infinity());

}  // namespace FlowRowGeometry

class FlowRow : public QLayout {
public:
    explicit FlowRow(double spacing, QWidget* parent = nullptr);
    ~FlowRow() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<QSizeF> sizes() const;

    double spacing_;
    QList<QLayoutItem*> items_;
};

}  // namespace orvan
