/*
 * Keeps two appearance flags in memory, read once from the user defaults, and writes each change
 * through before telling observers.
 */
#include "app/settings/AppearanceSettings.h"

#include "os/defaults/UserDefaults.h"
#include "ui/design/MotionSettings.h"

namespace orvan {

AppearanceSettings::AppearanceSettings(UserDefaults& defaults)
    : defaults_(defaults),
      launcherSameTheme_(defaults.boolValue(launcherSameThemeKey).value_or(true)),
      reduceMotion_(defaults.boolValue(reduceMotionKey).value_or(false)) {
    // Without this, a stored true would not reach the motion settings until the next
    // setReduceMotion.
    ui::MotionSettings::appReduceMotion().set(reduceMotion_);
}

void AppearanceSettings::setLauncherSameTheme(bool on) {
    launcherSameTheme_ = on;
    defaults_.set(launcherSameThemeKey, on);
    changed();
}

void AppearanceSettings::setReduceMotion(bool on) {
    reduceMotion_ = on;
    defaults_.set(reduceMotionKey, on);
    // Done before changed(), so observers already find the new motion setting.
    ui::MotionSettings::appReduceMotion().set(on);
    changed();
}

void AppearanceSettings::changed() { changes_.notify(); }

}  // namespace orvan
