#pragma once

#include <QColor>
#include <QString>

#include "base/Observable.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanPalette.h"

namespace orvan::ui {

// An on/off switch: a 38 × 22 capsule (indigo when on; when off the primary text colour at half opacity, so
// that the track stands out 3:1 from the surface in both appearances) with an 18-point white knob at the
// trailing end when on and the leading end when off. A click flips it. Its label is not drawn, but
// assistive technologies read it as an ordinary toggle with that label and its value.
class OrvanSwitch : public OrvanPlainButton {
public:
    explicit OrvanSwitch(const QString& label, QWidget* parent = nullptr);

    bool isOn() const { return isChecked(); }
    void setOn(bool on) { setChecked(on); }

    // Shows `value` and writes clicks back into it, for as long as both live (a later bind replaces it).
    void bind(ObservableValue<bool>& value);

    static constexpr double trackWidth = 38;
    static constexpr double trackHeight = 22;
    static constexpr double knobSize = 18;
    static constexpr double knobPadding = 2;
    static constexpr double radius = 11;
    static constexpr double offTrackOpacity = 0.5;

    // The track's colour in an appearance.
    static QColor trackColor(bool on, Appearance appearance);

protected:
    void paintLook(QPainter& painter) override;

private:
    Observable::Subscription binding_;
    QMetaObject::Connection writeBack_;
};

}  // namespace orvan::ui
