/*
 * Keeps the settings in memory, loaded once from the user defaults, and writes each change back. A
 * setter updates its member first and then goes through store(), which writes the value and
 * notifies, so observers that read the settings see the new value. The desktop's transparency
 * state is shared by the whole process and is combined with the stored choices when glassActive()
 * is asked.
 */
#include "ui/design/AppearanceSettings.h"

#include "os/defaults/UserDefaults.h"
#include "ui/design/MotionSettings.h"
#include "ui/design/PaletteQt.h"

namespace orvan {

// The text size falls back in two steps: with only the older key holding "large" it starts as
// "large", with neither key it is "default".
AppearanceSettings::AppearanceSettings(UserDefaults& defaults)
    : defaults_(defaults),
      glass_(defaults.boolValue(glassKey).value_or(true)),
      followReduceTransparency_(defaults.boolValue(followReduceTransparencyKey).value_or(true)),
      launcherSameTheme_(defaults.boolValue(launcherSameThemeKey).value_or(true)),
      textSize_(defaults.string(textSizeKey).value_or(defaults.string(legacyTextSizeKey).value_or("default"))),
      reduceMotion_(defaults.boolValue(reduceMotionKey).value_or(false)),
      canvasVisuals_(defaults.string(canvasVisualsKey).value_or("useful")),
      canvasShowSources_(defaults.boolValue(canvasShowSourcesKey).value_or(true)) {
    // Applies the stored choice at startup, since no setter has run yet.
    ui::MotionSettings::setAppReduceMotion(reduceMotion_);
    // No stored value changes; glassActive() reads the new desktop state.
    systemTransparency_ = systemReduceTransparency().observe([this] { changed(); });
}

namespace {

// Created on first use, so it can be set before any settings object exists. It starts as false: no
// reduction asked for.
ObservableValue<bool>& systemReduceTransparencyValue() {
    static ObservableValue<bool> value(false);
    return value;
}

}  // namespace

const ObservableValue<bool>& AppearanceSettings::systemReduceTransparency() { return systemReduceTransparencyValue(); }
void AppearanceSettings::setSystemReduceTransparency(bool reduce) { systemReduceTransparencyValue().set(reduce); }

void AppearanceSettings::setGlass(bool on) {
    glass_ = on;
    store(glassKey, on);
}

void AppearanceSettings::setFollowReduceTransparency(bool on) {
    followReduceTransparency_ = on;
    store(followReduceTransparencyKey, on);
}

void AppearanceSettings::setLauncherSameTheme(bool on) {
    launcherSameTheme_ = on;
    store(launcherSameThemeKey, on);
}

void AppearanceSettings::setTextSize(std::string size) {
    textSize_ = std::move(size);
    // Stores the member, because the argument has been moved from.
    store(textSizeKey, textSize_);
}

const std::vector<std::pair<std::string, std::string>>& AppearanceSettings::textSizes() {
    static const std::vector<std::pair<std::string, std::string>> sizes{
        {"small", "Small"}, {"default", "Default"}, {"large", "Large"}};
    return sizes;
}

double AppearanceSettings::answerTextSize() const {
    if (textSize_ == "small") return 13;
    if (textSize_ == "large") return 17;
    return 15;
}

void AppearanceSettings::setReduceMotion(bool on) {
    reduceMotion_ = on;
    // Applied before store() notifies, so observers already find the new motion setting in force.
    ui::MotionSettings::setAppReduceMotion(on);
    store(reduceMotionKey, on);
}

void AppearanceSettings::setCanvasVisuals(std::string visuals) {
    canvasVisuals_ = std::move(visuals);
    store(canvasVisualsKey, canvasVisuals_);
}

void AppearanceSettings::setShowSources(bool on) {
    canvasShowSources_ = on;
    store(canvasShowSourcesKey, on);
}

// With glass on and the desktop asking for less transparency, this is false while following the
// desktop and true when not following it.
bool AppearanceSettings::glassActive() const {
    if (!glass_) return false;
    if (!followReduceTransparency_) return true;
    return !systemReduceTransparency().get();
}

std::string_view AppearanceSettings::currentScheme() {
    return ui::effectiveAppearance() == Appearance::dark ? "dark" : "light";
}

void AppearanceSettings::store(std::string_view key, bool value) {
    defaults_.set(key, value);
    changed();
}

// Text must arrive as a std::string: a bare string literal would convert to bool and choose the
// other overload.
void AppearanceSettings::store(std::string_view key, const std::string& value) {
    defaults_.set(key, value);
    changed();
}

void AppearanceSettings::changed() {
    changes_.notify();
}

}  // namespace orvan
