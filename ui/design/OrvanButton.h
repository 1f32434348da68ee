#pragma once

#include <QPushButton>

#include "ui/design/OrvanButtonStyle.h"

namespace orvan::ui {

// A text button in OrvanButtonStyle: a rounded rectangle (radius 8) in its kind's colours, the label in
// the sans font at the style's size, medium weight, on one line; exactly `height` high and as wide as its
// content (or, with `fill`, as wide as offered). Clicks count only inside the rounded rectangle. It is a
// QPushButton: Tab focuses it (drawing the focus ring), Space clicks it, and as a dialog's default button
// Return does.
class OrvanButton : public QPushButton {
public:
    OrvanButton(const QString& text, OrvanButtonStyle style, QWidget* parent = nullptr);

    const OrvanButtonStyle& buttonStyle() const { return style_; }
    void setButtonStyle(const OrvanButtonStyle& style);
    bool isHovered() const { return hover_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void applyStyle();

    OrvanButtonStyle style_;
    bool hover_ = false;
};

// A button in the plain style: it draws its own look (paintLook), at 50 % opacity when disabled and 75 %
// while pressed, with the focus ring around its `radius`. Base of the icon button and the switch.
class OrvanPlainButton : public QPushButton {
public:
    explicit OrvanPlainButton(double radius = 8, QWidget* parent = nullptr);

    bool isHovered() const { return hover_; }

protected:
    virtual void paintLook(QPainter& painter);
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hover_ = false;
};

}  // namespace orvan::ui
