#pragma once

#include <QMargins>
#include <QRectF>

#include <memory>

class QPainter;

namespace orvan::ui {

// The soft shadow a card casts on what lies under it: its rounded shape in black at `opacity`, blurred by
// `blur` points and moved `down` points below it. It is painted by the card's own widget, inside its surface
// (the widget stands `reach()` larger than the card), so it looks the same with a compositor or without one and
// never needs a window of its own. The blurred shape is made once per size and pixel ratio and kept.
class DropShadow {
public:
    DropShadow(double opacity, double blur, double down);
    ~DropShadow();
    DropShadow(const DropShadow&) = delete;
    DropShadow& operator=(const DropShadow&) = delete;

    // How far the shadow reaches past the card on each side.
    QMargins reach() const;
    // The same room above the card as below it, so that a widget centred on its parent keeps its card centred.
    QMargins evenReach() const;
    // Paints the shadow of a card of corner `radius` standing at `card`.
    void paint(QPainter& painter, const QRectF& card, double radius);

private:
    struct Cache;
    double opacity_;
    double blur_;
    double down_;
    std::unique_ptr<Cache> cache_;
};

}  // namespace orvan::ui
