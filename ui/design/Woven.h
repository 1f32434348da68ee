#pragma once

// The woven art that stands still: a strip of knots (a landscape, a caravan) and the app's mark.

#include <QWidget>

#include <optional>

#include "ui/design/OrvanPalette.h"

namespace orvan::ui {

// A woven strip: rows of square knots in the scene's threads, alternately over and under, with the bands
// rising and falling across the width. Static: the woven art's motion belongs to its own views.
class WovenStrip final : public QWidget {
public:
    enum class Scene { landscape, caravan };

    WovenStrip(Scene scene, double knot, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Scene scene_;
    double knot_;
};

// The ground of a woven rug scene (the empty library's camp): a rug of 64 × 23 knots seen in perspective, a
// trapezoid from row 15 (columns 14-49) down to row 22 (all 64 columns), in bands of green, ochre and madder
// with notches between them. Static, and without the scene's figures: those belong to the animated woven
// art. Hidden from accessibility.
class WovenRug final : public QWidget {
public:
    static constexpr int columns = 64;
    static constexpr int rows = 23;

    explicit WovenRug(double knot, QWidget* parent = nullptr);

    // The palette colour of a knot of the rug, none outside it.
    static std::optional<OrvanColor> knot(int column, int row);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double knot_;
};

// The app's mark: three threads looped through one another, `size` points square.
class ThreadMark final : public QWidget {
public:
    explicit ThreadMark(double size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvan::ui
