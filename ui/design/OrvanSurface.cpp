/*
 * Paints a window's background as a translucent tint or an opaque colour, chosen afresh at each
 * paint. The appearance settings and a process-wide translucency flag only schedule a repaint when
 * they change; paintEvent then asks drawsGlass, which needs both to hold.
 */
#include "ui/design/OrvanSurface.h"

#include <QPainter>

#include "ui/design/AppearanceSettings.h"
#include "ui/design/PaletteQt.h"

namespace orvan::ui {

OrvanSurface::OrvanSurface(AppearanceSettings& appearance, QWidget* parent) : QWidget(parent), appearance_(appearance) {
    settings_ = appearance_.observe([this] { update(); });
    translucency_ = translucencyAvailable().observe([this] { update(); });
}

namespace {

ObservableValue<bool>& translucencyAvailableValue() {
    static ObservableValue<bool> value(false);
    return value;
}

}  // namespace

const ObservableValue<bool>& OrvanSurface::translucencyAvailable() { return translucencyAvailableValue(); }
void OrvanSurface::setTranslucencyAvailable(bool available) { translucencyAvailableValue().set(available); }

bool OrvanSurface::drawsGlass() const { return appearance_.glassActive() && translucencyAvailable().get(); }

void OrvanSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (drawsGlass()) {
        // Source mode writes the tint with its own alpha instead of blending it over what the
        // window already holds.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        QColor tint = color(OrvanColor::surface, this);
        tint.setAlphaF(tint.alphaF() * tintOpacity);
        painter.fillRect(rect(), tint);
        return;
    }
    QColor solid = color(OrvanColor::background, this);
    // Drops any alpha the palette's colour carries, so nothing shows through in this branch.
    solid.setAlphaF(1);
    painter.fillRect(rect(), solid);
}

}  // namespace orvan::ui
