#pragma once

#include <QPushButton>

#include <string>

#include "ui/design/OrvanButtonStyle.h"

namespace orvan::ui {

class Kbd;

// A push button of the design system: tracks the pointer (hover, not animated), takes keyboard focus only
// (Tab, not clicks) and draws the focus ring around a shape of the given corner radius. Focused, it is pressed
// by Space and by Return (or Enter), wherever it is: a Return key of its window waits while it has the focus.
class HoverButton : public QPushButton {
public:
    bool isHovered() const { return hover_; }

protected:
    explicit HoverButton(double focusRadius, QWidget* parent);
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hover_ = false;
};

// A text button in OrvanButtonStyle: a rounded rectangle (radius 8) in its kind's colours, the label in
// the sans font at the style's size, medium weight, on one line; exactly `height` high and as wide as its
// content (or, with `fill`, as wide as offered). Clicks count only inside the rounded rectangle. It is a
// QPushButton: Tab focuses it (drawing the focus ring), Space clicks it, and as a dialog's default button
// Return does. An optional symbol stands before the label, at the label's size and in its colour, and an
// optional key hint (a Kbd, in its on-fill look on filled kinds) after it; the accessible name stays the label.
class OrvanButton : public HoverButton {
public:
    OrvanButton(const QString& text, OrvanButtonStyle style, QWidget* parent = nullptr);
    OrvanButton(const QString& text, std::string symbol, OrvanButtonStyle style, QWidget* parent = nullptr);

    // The symbol's name in the symbol table; empty: none.
    const std::string& symbol() const { return symbol_; }
    void setSymbol(std::string symbol);
    // The key hint after the label (empty: none). It is fixed text: it does not follow the keys' settings.
    void setKeyHint(const QString& keys);
    Kbd* keyHint() const { return keyHint_; }

    const OrvanButtonStyle& buttonStyle() const { return style_; }
    void setButtonStyle(const OrvanButtonStyle& style);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void applyStyle();
    // The room the key hint takes after the label, its spacing included (0 without one).
    double keyHintRoom() const;
    // The content's leading edge, centred in the button, and the label as it fits.
    double contentLeft(const QString& label) const;
    QString fittedLabel() const;
    void placeKeyHint();
    // The room the symbol takes before the label, its spacing included (0 without one).
    double symbolRoom() const;

    OrvanButtonStyle style_;
    std::string symbol_;
    Kbd* keyHint_ = nullptr;
};

// A button in the plain style: it draws its own look (paintLook), at 50 % opacity when disabled and 75 %
// while pressed, with the focus ring around its `radius`. Base of the icon button and the switch.
class OrvanPlainButton : public HoverButton {
public:
    explicit OrvanPlainButton(double radius = 8, QWidget* parent = nullptr);

protected:
    virtual void paintLook(QPainter& painter);
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvan::ui
