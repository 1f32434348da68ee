#include "chat/window/PaletteLabel.h"

#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"

namespace orvan {

PaletteLabel::PaletteLabel(const QString& text, OrvanColor color, double points, QFont::Weight weight, QWidget* parent)
    : QLabel(text, parent), color_(color) {
    setFont(ui::font(points, weight));
}

void PaletteLabel::setColor(OrvanColor color) {
    color_ = color;
    update();
}

void PaletteLabel::paintEvent(QPaintEvent* event) {
    const QColor wanted = ui::color(color_, this);
    if (palette().color(foregroundRole()) != wanted) {
        QPalette colors = palette();
        for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) colors.setColor(role, wanted);
        setPalette(colors);
    }
    QLabel::paintEvent(event);
}

}  // namespace orvan
