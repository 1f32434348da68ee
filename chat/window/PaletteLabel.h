#pragma once

#include <QLabel>

#include "ui/design/OrvanPalette.h"

namespace orvan {

// A label in one palette colour at a font size, the colour resolved while painting for the appearance of its
// window (so it follows a change of appearance).
class PaletteLabel : public QLabel {
public:
    PaletteLabel(const QString& text, OrvanColor color, double points, QFont::Weight weight, QWidget* parent);
    void setColor(OrvanColor color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OrvanColor color_;
};

}  // namespace orvan
