#pragma once

#include <QWidget>

#include <optional>

#include "ui/design/OrvanPalette.h"
#include "ui/design/Painting.h"

class QPainter;
class QRectF;

namespace orvan::ui {

// A palette colour as a ground paints it: at `opacity` of its own alpha, or, for the quiet ink, the colour's
// ink with `opacity` as its alpha (the rule colour's ink is the quiet fill of popovers and switches).
struct Tint {
    ColorRef color = OrvanColor::surface;
    double opacity = 1;
    bool ink = false;

    // The quiet fill: the primary ink (white in the dark appearance) at `alpha`.
    static Tint quiet(double alpha) { return {OrvanColor::rule, alpha, true}; }
    bool operator==(const Tint&) const = default;
};

// How a ground looks: its fill, its corners, and an optional outline one point wide. The outline lies inside
// the edge over the fill (cards), or, with `edgeOutline`, fill and outline are one shape whose edge runs half a
// point inside the rectangle (the share popover's scope switch).
struct GroundLook {
    Tint fill;
    Corners corners;
    std::optional<Tint> outline;
    bool edgeOutline = false;
    bool operator==(const GroundLook&) const = default;
};

// Paints `look` into `box`, in the colours of `widget`'s appearance. For widgets that draw a ground under
// more of their own painting (buttons, rows).
void paintGround(QPainter& painter, const QRectF& box, const GroundLook& look, const QWidget* widget);

// A widget whose background is a ground: a rounded rectangle in a palette colour or the quiet fill, with per
// corner radii and an optional outline. Its children lie on it; it has no layout of its own.
class Ground : public QWidget {
public:
    explicit Ground(GroundLook look, QWidget* parent = nullptr);

    const GroundLook& look() const { return look_; }
    void setLook(GroundLook look);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GroundLook look_;
};

}  // namespace orvan::ui
