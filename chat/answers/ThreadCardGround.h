#pragma once

// The ground of the thread's sources and steps cards: the 6 % fill at 60 % in a rounded rectangle of radius
// 10, outlined inside by 1 point of the 8 % fill. At most 680 wide.

#include "ui/design/Ground.h"

namespace orvan {

class ThreadCardGround : public ui::Ground {
public:
    // `fillOpacity`: of the 6 % fill (the report card's ground is a little stronger).
    explicit ThreadCardGround(QWidget* parent = nullptr, double fillOpacity = 0.6);

    static constexpr int maxWidth = 680;

    // The height its content needs at its current width (at most maxWidth before it has one).
    QSize sizeHint() const override;
};

}  // namespace orvan
