#pragma once

#include <QWidget>

#include <optional>

#include "ui/design/OrvanPalette.h"

namespace orvan::ui {

// A rule one pixel thick in a colour of the palette (or a theme's own): across its parent (horizontal, the
// default) or down it (vertical), or along one edge of its parent outside the parent's layout. Hidden from
// accessibility; clicks pass through it. Views with a rule of their own look name it by deriving from it
// (the launcher's Hairline).
class Rule : public QWidget {
public:
    // The edge of its parent a rule may lie along: beneath the parent's other children, as if the parent
    // painted it, and kept there as the parent resizes (a band's top line, a pane's left line).
    enum class Edge { top, bottom, left };

    explicit Rule(ColorRef color, QWidget* parent = nullptr, Qt::Orientation orientation = Qt::Horizontal);
    Rule(ColorRef color, Edge edge, QWidget* parent);

    void setColor(ColorRef color);
    // The colour at this share of its own opacity (1, the default: as the colour is).
    void setOpacity(double opacity);
    // A horizontal rule's thickness at any width (for a column that sizes its blocks by their height for a
    // width).
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followEdge();

    ColorRef color_;
    Qt::Orientation orientation_;
    double opacity_ = 1;
    std::optional<Edge> edge_;
};

}  // namespace orvan::ui
