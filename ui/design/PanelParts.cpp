/*
 * Draws a fixed-size symbol tile and brings a panel to the front. The tile looks up both its
 * colours while painting, so a repaint is enough after a change of appearance.
 */
#include "ui/design/PanelParts.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/Symbols.h"

namespace orvan {

IconTile::IconTile(QString symbol, double points, QFont::Weight, double cornerRadius, OrvanColor tint,
                   OrvanColor symbolColor, QWidget* parent)
    : QWidget(parent),
      symbol_(std::move(symbol)),
      points_(points),
      cornerRadius_(cornerRadius),
      tint_(tint),
      symbolColor_(symbolColor) {
    setFixedSize(36, 36);
    setAccessibleName({});  // decoration only
}

void IconTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = ui::color(tint_, this);
    // Scales the tint's own alpha instead of replacing it: an opaque tint ends at 0.2, one at 0.5
    // ends at 0.1.
    fill.setAlphaF(fill.alphaF() * 0.2F);
    ui::paintBox(painter, rect(), {.fill = fill, .radius = cornerRadius_});
    ui::drawSymbol(painter, symbol_.toStdString(), QRectF(rect()), points_, ui::color(symbolColor_, this));
}

void presentCentred(QWidget* window) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Reads the size the window has now, so a panel resized after this call is no longer
        // centred.
        window->move(screen->availableGeometry().center() - window->rect().center());
    }
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace orvan
