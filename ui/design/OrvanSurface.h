#pragma once

// The background of main windows and the settings window, redrawn on every change of the appearance
// settings: while glass is in force and the desktop can show through a window (a compositor runs), the glass
// tint (the palette's surface colour) at 82 % over a translucent window; otherwise the palette's opaque
// background. There is no blur on this desktop.

#include <QWidget>

#include "base/Observable.h"

namespace orvan {

class AppearanceSettings;

namespace ui {

class OrvanSurface : public QWidget {
public:
    static constexpr double tintOpacity = 0.82;

    OrvanSurface(AppearanceSettings& appearance, QWidget* parent = nullptr);

    // Whether it draws the glass tint now.
    bool drawsGlass() const;

    // Whether windows can be see-through on this desktop (a compositing manager runs); set by whoever knows
    // (observers hear of a change only).
    static const ObservableValue<bool>& translucencyAvailable();
    static void setTranslucencyAvailable(bool available);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppearanceSettings& appearance_;
    Observable::Subscription settings_;
    Observable::Subscription translucency_;
};

}  // namespace ui
}  // namespace orvan
