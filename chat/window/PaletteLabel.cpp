#include "chat/window/PaletteLabel.h"

#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"

namespace orvan {

PaletteLabel::PaletteLabel(const QString& text, OrvanColor color, double points, QFont::Weight weight, QWidget* parent)
    : QLabel(parent), color_(color) {
    // Its words may come from outside (a chat's title, a service's message): shown as they are, never as markup.
    setTextFormat(Qt::PlainText);
    setText(text);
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
