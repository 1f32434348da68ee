#pragma once

// What the sidebar's views share: a rounded fill and the base of their click-and-hover buttons.

#include <QWidget>

#include <functional>

#include "ui/design/OrvanPalette.h"

class QKeyEvent;
class QPainter;

namespace orvan {

// Whether a key press is one that presses a focused button: Space, Return or Enter.
bool isPressKey(const QKeyEvent* event);

// A widget that acts as a button: it knows whether the pointer is over it and runs its action when the
// primary button is released inside it while it is enabled. Tab reaches it (a click does not move the
// focus), it draws the focus ring around a shape of the given corner radius, Space and Return press it, and
// assistive technologies read it as a button (selected while `accessibleSelected` says so).
class ClickableView : public QWidget {
public:
    explicit ClickableView(std::function<void()> action = {}, QWidget* parent = nullptr, double focusRadius = 8);
    ~ClickableView() override;
    bool hovered() const { return hovered_; }
    // Runs the action as a click would, while enabled.
    void press();
    virtual bool accessibleSelected() const { return false; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    virtual void click();

private:
    std::function<void()> action_;
    bool hovered_ = false;
};

}  // namespace orvan
