#include "ui/design/OrvanSwitch.h"

#include <QPainter>
#include <QRadialGradient>

#include "ui/design/Accessibility.h"
#include "ui/design/PaletteQt.h"

namespace orvan::ui {

OrvanSwitch::OrvanSwitch(const QString& label, QWidget* parent) : OrvanPlainButton(radius, parent) {
    setCheckable(true);
    setFixedSize(static_cast<int>(trackWidth), static_cast<int>(trackHeight));
    setAccessibleName(label);
    setText(QString());  // the label is read, not drawn
    markAccessibleToggle(this);
}

void OrvanSwitch::bind(ObservableValue<bool>& value) {
    QObject::disconnect(writeBack_);
    setChecked(value.get());
    binding_ = value.observe([this, &value] { setChecked(value.get()); });
    writeBack_ = QObject::connect(this, &QAbstractButton::toggled, this, [this, &value](bool on) {
        if (binding_.active()) value.set(on);  // not once the value is gone
    });
}

void OrvanSwitch::paintLook(QPainter& painter) {
    const QRectF track(0, 0, trackWidth, trackHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(isOn() ? ColorRef(OrvanColor::indigo) : ColorRef::white(0.18), this));
    painter.drawRoundedRect(track, trackHeight / 2, trackHeight / 2);

    const double x = isOn() ? trackWidth - knobPadding - knobSize : knobPadding;
    const QRectF knob(x, knobPadding, knobSize, knobSize);
    // Shadow: black at 35 %, blurred by 1.5, one point down.
    const double blur = 1.5;
    const QPointF centre = knob.center() + QPointF(0, 1);
    QRadialGradient shadow(centre, knobSize / 2 + blur);
    const double inner = (knobSize / 2 - blur) / (knobSize / 2 + blur);
    shadow.setColorAt(0, QColor(0, 0, 0, 89));
    shadow.setColorAt(inner, QColor(0, 0, 0, 89));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    painter.setBrush(shadow);
    painter.drawEllipse(centre, knobSize / 2 + blur, knobSize / 2 + blur);
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob);
}

}  // namespace orvan::ui
