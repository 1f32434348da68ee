#pragma once

// What the sidebar's views share: a rounded fill and the base of their click-and-hover buttons.

#include <QWidget>

#include <functional>

#include "ui/design/OrvanPalette.h"

class QPainter;

namespace orvan {

// Fills a rounded rectangle with the colour (antialiased).
void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color);

// A widget that acts as a button: it knows whether the pointer is over it and runs its action when the
// primary button is released inside it while it is enabled.
class ClickableView : public QWidget {
public:
    explicit ClickableView(std::function<void()> action = {}, QWidget* parent = nullptr);
    bool hovered() const { return hovered_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    virtual void click();

private:
    std::function<void()> action_;
    bool hovered_ = false;
};

}  // namespace orvan
