/*
 * Builds a fixed square button that shows only a symbol, takes its colours from the hover state at
 * each paint, and forwards clicks to a stored action.
 */
#include "ui/design/OrvanIconButton.h"

#include <QPainter>

#include <cmath>

#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/qt/Symbols.h"

namespace orvan::ui {

OrvanIconButton::OrvanIconButton(const QString& symbol, const QString& label, double size, std::optional<QString> help,
                                 std::function<void()> action, QWidget* parent)
    : OrvanPlainButton(OrvanButtonStyle::cornerRadius, parent), symbol_(symbol), action_(std::move(action)) {
    // Rounds to the nearest whole side, so 27.6 gives 28.
    const int side = static_cast<int>(std::lround(size));
    setFixedSize(side, side);
    setAccessibleName(label);
    setToolTip(plainTip(help ? *help : label));
    // The handler looks at action_ when the click arrives, so a later setAction takes effect
    // without reconnecting. An empty action makes the click do nothing.
    QObject::connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_) action_();
    });
}

void OrvanIconButton::paintLook(QPainter& painter) {
    const QRectF box(rect());
    if (isHovered()) {
        ui::paintBox(painter, box,
                     {.fill = color(OrvanColor::hairline, this), .radius = OrvanButtonStyle::cornerRadius});
    }
    const ColorRef tint = isHovered() ? OrvanColor::textPrimary : OrvanColor::textSecondary;
    drawSymbol(painter, symbol_.toStdString(), box, symbolSize, color(tint, this));
}

}  // namespace orvan::ui
