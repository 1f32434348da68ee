#pragma once

// The woven art that stands still: a strip of knots (a landscape, a caravan) and the app's mark.

#include <QWidget>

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

// The app's mark: three threads looped through one another, `size` points square.
class ThreadMark final : public QWidget {
public:
    explicit ThreadMark(double size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvan::ui
