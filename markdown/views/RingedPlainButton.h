#pragma once

#include <QAbstractButton>
#include <QString>

#include <string>

#include "markdown/model/MarkdownPalette.h"

namespace orvan {

// The borderless button style of buttons inside answers: the label alone, dimmed while pressed or disabled,
// with a focus ring of its own while it has keyboard focus.
struct RingedPlainButtonStyle {
    MarkdownColor ring;

    struct Look {
        bool pressed = false;
        bool enabled = true;
        bool focused = false;
    };
    // 0.5 disabled, else 0.75 pressed and 1 not.
    static double opacity(const Look& look);

    static constexpr double ringRadius = 9.5;
    static constexpr double ringWidth = 3;
    static constexpr double ringOutset = 5;
};

// A button in that style whose label is a symbol and a title. The ring lies outside the button, so the widget
// it sits in paints it (paintRing) under its children; the button asks that widget to repaint when its focus
// changes.
class RingedPlainButton : public QAbstractButton {
public:
    RingedPlainButton(RingedPlainButtonStyle style, MarkdownColor content, QWidget* parent = nullptr);

    void setLabel(std::string symbol, const QString& title);
    const std::string& symbol() const { return symbol_; }
    RingedPlainButtonStyle::Look look() const;
    // Whether the ring shows: keyboard focus reached by the keyboard.
    bool ringShown() const;
    // Paints the ring in the coordinates of `host`, an ancestor of the button.
    void paintRing(QPainter& painter, const QWidget* host) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    RingedPlainButtonStyle style_;
    MarkdownColor content_;
    std::string symbol_;
    bool keyboardFocus_ = false;
};

}  // namespace orvan
