#pragma once

// The app's mark, woven of three threads.

#include <QWidget>

namespace orvan::ui {

// The app's mark: three threads looped through one another, `size` points square.
class ThreadMark final : public QWidget {
public:
    explicit ThreadMark(double size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvan::ui
