#pragma once

#include <QColor>

#include <optional>

#include "base/Observable.h"
#include "ui/design/OrvanPalette.h"

class QWidget;

namespace orvan::ui {

QColor toQColor(const Rgba& rgba);

// The appearance a widget is drawn in: the nearest explicit appearance set on it or an ancestor
// (setAppearance), otherwise the application's own (setApplicationAppearance), otherwise the system's.
// Resolved by OrvanPalette::resolve, so a window with no dark-or-light match shows the light values.
Appearance appearanceOf(const QWidget* widget);

// The palette colour for the widget's appearance. Views call this while painting, so a change of
// appearance recolours them with a repaint and nothing else.
QColor color(const ColorRef& ref, const QWidget* widget);
QColor color(const ColorRef& ref, Appearance appearance);

// `top` painted over `bottom` (source-over); the result is as opaque as `bottom`.
QColor over(const QColor& top, const QColor& bottom);
// The contrast ratio of two colours by their relative luminance (1 to 21), `foreground` painted over the
// opaque `background` first when it is translucent.
double contrastRatio(const QColor& foreground, const QColor& background);

// Forces a widget (usually a window) and everything in it into one appearance; nullopt follows the system
// again. Repaints the widget's subtree.
void setAppearance(QWidget* widget, std::optional<Appearance> appearance);

// The system's best match: set explicitly (tests, the appearance setting), or else read from the
// platform's window colour (dark when its lightness is below half). Setting it repaints every window.
std::optional<Appearance> systemAppearanceMatch();
void setSystemAppearance(std::optional<Appearance> bestMatch);

// The application's own appearance (the person's theme choice), which every window without one of its own
// takes over the system's; nullopt follows the system. Setting it repaints every window.
std::optional<Appearance> applicationAppearance();
void setApplicationAppearance(std::optional<Appearance> appearance);
// The appearance in which the application is drawn now: its own, else the system's.
Appearance effectiveAppearance();
// Told each time the effective appearance turns from dark to light or back (the system's or the app's choice).
const Observable& effectiveAppearanceChanges();

}  // namespace orvan::ui
