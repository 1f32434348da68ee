/*
 * Draws a two-state switch and keeps it in step with an observable boolean. Changes travel both
 * ways through the button's checked state: the bound value sets it, and its toggled signal writes
 * back. Painting picks the track colour from that state and the widget's appearance, then lays a
 * cached knob picture on top.
 */
#include "ui/design/OrvanSwitch.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QRadialGradient>

#include <cmath>

#include "ui/design/Accessibility.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"

namespace orvan::ui {

OrvanSwitch::OrvanSwitch(const QString& label, QWidget* parent) : OrvanPlainButton(radius, parent) {
    setCheckable(true);
    setFixedSize(static_cast<int>(trackWidth), static_cast<int>(trackHeight));
    setAccessibleName(label);
    setText(QString());  // the label is read, not drawn
    markAccessibleToggle(this);
}

// The old write-back is cut first, so showing the new value cannot write into the one bound
// before. The two directions do not chase each other, because setChecked emits toggled only when
// the state really changes.
void OrvanSwitch::bind(ObservableValue<bool>& value) {
    QObject::disconnect(writeBack_);
    setChecked(value.get());
    binding_ = value.observe([this, &value] { setChecked(value.get()); });
    writeBack_ = QObject::connect(this, &QAbstractButton::toggled, this, [this, &value](bool on) {
        if (binding_.active()) value.set(on);  // not once the value is gone
    });
}

namespace {

constexpr double knobMargin = 3;  // room around the knob for its shadow

// The white knob with its shadow (black at 35 %, blurred by 1.5, one point down), drawn once per pixel ratio.
QPixmap knobPixmap(double dpr) {
    static QHash<int, QPixmap> cache;
    // Keyed in hundredths of the ratio: 1.25 is kept under 125.
    const int key = static_cast<int>(dpr * 100);
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    // 18 + 2 * 3 = 24 points, or 36 pixels at a ratio of 1.5. The shadow's lowest point, 13 + 10.5
    // = 23.5, still fits.
    const double side = OrvanSwitch::knobSize + 2 * knobMargin;
    QPixmap pixmap(static_cast<int>(std::ceil(side * dpr)), static_cast<int>(std::ceil(side * dpr)));
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double radius = OrvanSwitch::knobSize / 2;
    const double blur = 1.5;
    const QPointF centre(side / 2, side / 2 + 1);
    QRadialGradient shadow(centre, radius + blur);
    // The shadow is at full strength out to 7.5 points and gone at 10.5, so its fade straddles the
    // knob's radius of 9.
    const double inner = (radius - blur) / (radius + blur);
    shadow.setColorAt(0, QColor(0, 0, 0, 89));
    shadow.setColorAt(inner, QColor(0, 0, 0, 89));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    p.setBrush(shadow);
    p.drawEllipse(centre, radius + blur, radius + blur);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(knobMargin, knobMargin, OrvanSwitch::knobSize, OrvanSwitch::knobSize));
    p.end();
    cache.insert(key, pixmap);
    return pixmap;
}

}  // namespace

QColor OrvanSwitch::trackColor(bool on, Appearance appearance) {
    if (on) return color(OrvanColor::indigo, appearance);
    QColor off = color(OrvanColor::textPrimary, appearance);
    off.setAlphaF(offTrackOpacity);
    return off;
}

void OrvanSwitch::paintLook(QPainter& painter) {
    const QRectF track(0, 0, trackWidth, trackHeight);
    ui::paintBox(painter, track, {.fill = trackColor(isOn(), appearanceOf(this)), .radius = trackHeight / 2});

    // The knob's left edge is at 38 - 2 - 18 = 18 when on and at 2 when off; the picture starts 3
    // points before it, for its margin.
    const double x = isOn() ? trackWidth - knobPadding - knobSize : knobPadding;
    const double dpr = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    painter.drawPixmap(QPointF(x - knobMargin, knobPadding - knobMargin), knobPixmap(dpr));
}

}  // namespace orvan::ui
