#pragma once

// The appearance settings that the launcher reads: whether the launcher takes the windows' theme, and the
// app's own reduced motion. Each lives in the standard user defaults under its "orvan.appearance." key; a
// missing value, or one of another kind, reads as its default (and stays until the setting is next set).
// Setting one stores it, even when it holds that value already, and tells the observers. The theme itself is
// the launcher configuration's, applied by the launcher state. Main thread only.

#include <functional>
#include <string_view>

#include "base/Observable.h"

namespace orvan {

class UserDefaults;

class AppearanceSettings {
public:
    static constexpr std::string_view launcherSameThemeKey = "orvan.appearance.launcherSameTheme";
    static constexpr std::string_view reduceMotionKey = "orvan.appearance.reduceMotion";

    // Reads the settings; writes nothing.
    explicit AppearanceSettings(UserDefaults& defaults);

    // The launcher uses the windows' theme (default); off keeps it dark whatever the windows do.
    bool launcherSameTheme() const { return launcherSameTheme_; }
    void setLauncherSameTheme(bool on);
    // Animations kept to fades, over the desktop's own setting (default off).
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool on);

    // Called after any setting was set.
    [[nodiscard]] Observable::Subscription observe(std::function<void()> changed) {
        return changes_.observe(std::move(changed));
    }

private:
    void changed();

    UserDefaults& defaults_;
    bool launcherSameTheme_;
    bool reduceMotion_;
    Observable changes_;
};

}  // namespace orvan
