/*
 * Turns palette colours into Qt colours for the appearance that holds where they are drawn. The
 * nearest widget with an appearance of its own decides, then the application's choice, then the
 * system's match, either set explicitly or judged from the window colour. Each application-wide
 * setter notes the effective appearance before its change, repaints, and notifies followers only
 * if the result differs.
 */
#include "ui/design/PaletteQt.h"

#include <QApplication>
#include <QPalette>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace orvan::ui {
namespace {

constexpr const char* appearanceProperty = "orvanAppearance";

std::optional<Appearance>& explicitSystemMatch() {
    static std::optional<Appearance> match;
    return match;
}
// Kept apart from the match because an explicit "no match" is not the same as never having been
// told: only in the latter case is the application's palette consulted.
bool& systemMatchIsExplicit() {
    static bool isExplicit = false;
    return isExplicit;
}
std::optional<Appearance>& applicationChoice() {
    static std::optional<Appearance> choice;
    return choice;
}

void repaintTree(QWidget* widget) {
    widget->update();
    // findChildren descends through all levels, so grandchildren are included. update only
    // schedules painting.
    for (QWidget* child : widget->findChildren<QWidget*>()) child->update();
}

// The followers of the application's effective appearance; only this file tells them.
Observable& effectiveChanges() {
    static Observable changes;
    return changes;
}

// Tells the followers of the application's effective appearance when it is no longer what it was.
void effectiveMayHaveChanged(Appearance before) {
    if (effectiveAppearance() != before) effectiveChanges().notify();
}

void repaintAll() {
    // Without an application there are no widgets to repaint, so the setters can run before one
    // exists.
    if (QCoreApplication::instance() == nullptr) return;
    for (QWidget* top : QApplication::topLevelWidgets()) repaintTree(top);
}

}  // namespace

QColor toQColor(const Rgba& rgba) { return QColor::fromRgbF(rgba.red, rgba.green, rgba.blue, rgba.alpha); }

std::optional<Appearance> systemAppearanceMatch() {
    if (systemMatchIsExplicit()) return explicitSystemMatch();
    if (QCoreApplication::instance() == nullptr) return std::nullopt;
    const QColor window = QApplication::palette().color(QPalette::Window);
    return window.lightnessF() < 0.5 ? Appearance::dark : Appearance::light;
}

void setSystemAppearance(std::optional<Appearance> bestMatch) {
    const Appearance before = effectiveAppearance();
    systemMatchIsExplicit() = true;
    explicitSystemMatch() = bestMatch;
    repaintAll();
    effectiveMayHaveChanged(before);
}

std::optional<Appearance> applicationAppearance() { return applicationChoice(); }

void setApplicationAppearance(std::optional<Appearance> appearance) {
    // Setting the same choice again does nothing. Going from no choice to dark on a dark system
    // repaints but notifies nobody, as the effective appearance stays dark.
    if (applicationChoice() == appearance) return;
    const Appearance before = effectiveAppearance();
    applicationChoice() = appearance;
    repaintAll();
    effectiveMayHaveChanged(before);
}

const Observable& effectiveAppearanceChanges() { return effectiveChanges(); }

Appearance effectiveAppearance() {
    if (applicationChoice()) return *applicationChoice();
    return OrvanPalette::resolve(systemAppearanceMatch());
}

Appearance appearanceOf(const QWidget* widget) {
    // Starts at the widget itself, so its own setting beats its parents'; a null widget goes
    // straight to the application's appearance.
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        const QVariant forced = w->property(appearanceProperty);
        if (forced.isValid()) return forced.toInt() == 0 ? Appearance::dark : Appearance::light;
    }
    return effectiveAppearance();
}

QColor over(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    // Black at half alpha over opaque white gives 0 * 0.5 + 1 * 0.5, a mid grey, with an alpha of
    // 0.5 + 1 * 0.5 = 1.
    const auto mix = [a](double t, double b) { return t * a + b * (1 - a); };
    QColor out = QColor::fromRgbF(mix(top.redF(), bottom.redF()), mix(top.greenF(), bottom.greenF()),
                                  mix(top.blueF(), bottom.blueF()));
    out.setAlphaF(a + bottom.alphaF() * (1 - a));
    return out;
}

double contrastRatio(const QColor& foreground, const QColor& background) {
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    // A see-through foreground is judged as it appears on the background, not by its bare colour.
    const double a = luminance(over(foreground, background));
    const double b = luminance(background);
    // The lighter one always goes on top, so the ratio is at least 1: black on white gives 1.05 /
    // 0.05 = 21, equal colours give 1.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor color(const ColorRef& ref, Appearance appearance) { return toQColor(ref.resolve(appearance)); }

QColor color(const ColorRef& ref, const QWidget* widget) { return color(ref, appearanceOf(widget)); }

void setAppearance(QWidget* widget, std::optional<Appearance> appearance) {
    // Stores 0 for dark and 1 for light, as appearanceOf reads them. An invalid QVariant removes
    // the property, so the widget follows its parents again.
    widget->setProperty(appearanceProperty,
                        appearance ? QVariant(*appearance == Appearance::dark ? 0 : 1) : QVariant());
    repaintTree(widget);
}

}  // namespace orvan::ui
