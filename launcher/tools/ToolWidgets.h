#pragma once

// Small widgets the tools' views share: a one-line label with an alignment of its own, and a text button in
// the plain style.

#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanPalette.h"

namespace orvan {

// One line of text in a palette colour, aligned as asked and cut with an ellipsis when too narrow. An empty
// text keeps the line's height.
class ToolLabel final : public QWidget {
public:
    ToolLabel(const QString& text, const QFont& font, ColorRef color, Qt::Alignment alignment,
              QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setColor(ColorRef color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    ColorRef color_;
    Qt::Alignment alignment_;
};

// A text button in the plain style (radius 8): the label in a palette colour on a hover fill while the
// pointer is over it.
class ToolTextButton final : public ui::OrvanPlainButton {
public:
    ToolTextButton(const QString& text, const QFont& font, ColorRef color, std::function<void()> action,
                   QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintLook(QPainter& painter) override;

private:
    ColorRef color_;
};

}  // namespace orvan
