#pragma once

// Small widgets the sidebar's views share: a symbol in a palette colour, a plain fill, a rounded fill, and
// the base of their click-and-hover buttons.

#include <QWidget>

#include <functional>
#include <string>
#include <string_view>

#include "ui/design/OrvanPalette.h"

class QPainter;

namespace orvan {

// Fills a rounded rectangle with the colour (antialiased).
void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color);

// A symbol at a font size in one palette colour, centred in a fixed box; decoration, so hidden from
// accessibility.
class SymbolView : public QWidget {
public:
    SymbolView(std::string_view symbol, double points, OrvanColor color, QSize size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
    double points_;
    OrvanColor color_;
};

// A plain fill of one palette colour: the hairlines and dividers.
class ColorFill : public QWidget {
public:
    ColorFill(OrvanColor color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OrvanColor color_;
};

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
