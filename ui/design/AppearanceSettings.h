#pragma once

// The app's appearance settings: glass, glass following the desktop's reduce-transparency (high contrast)
// setting, the launcher's theme, the reading text size, reduced motion, and the canvas's visuals and sources.
// Each lives in the standard user defaults under its own key, the same for every account and environment. A
// missing value, or one of another kind, reads as its default and stays until the setting is next set; a text
// is taken as stored. Setting one stores it (also when it holds that value already) and tells the observers. The
// theme itself (dark, light, system) is the launcher configuration's. Main thread only.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Observable.h"

namespace orvan {

class UserDefaults;

class AppearanceSettings {
public:
    static constexpr std::string_view glassKey = "orvan.appearance.glass";
    static constexpr std::string_view followReduceTransparencyKey = "orvan.appearance.followReduceTransparency";
    static constexpr std::string_view launcherSameThemeKey = "orvan.appearance.launcherSameTheme";
    static constexpr std::string_view textSizeKey = "orvan.appearance.textSize";
    // The text size's older key: read once, as a fallback, and never written.
    static constexpr std::string_view legacyTextSizeKey = "orvan.canvas.textSize";
    static constexpr std::string_view reduceMotionKey = "orvan.appearance.reduceMotion";
    static constexpr std::string_view canvasVisualsKey = "orvan.canvas.visuals";
    static constexpr std::string_view canvasShowSourcesKey = "orvan.canvas.showSources";

    // Reads the settings; writes nothing. Follows the desktop's reduce-transparency setting from then on.
    explicit AppearanceSettings(UserDefaults& defaults);
    AppearanceSettings(const AppearanceSettings&) = delete;
    AppearanceSettings& operator=(const AppearanceSettings&) = delete;

    bool glass() const { return glass_; }
    void setGlass(bool on);
    bool followReduceTransparency() const { return followReduceTransparency_; }
    void setFollowReduceTransparency(bool on);
    // The launcher uses the windows' theme (default); off keeps it dark whatever the windows do.
    bool launcherSameTheme() const { return launcherSameTheme_; }
    void setLauncherSameTheme(bool on);
    // "small", "default" or "large" as written by the pane and the canvas; anything stored reads as is.
    const std::string& textSize() const { return textSize_; }
    void setTextSize(std::string size);
    // The text sizes a person chooses from, in order, wherever it is chosen: (stored value, label).
    static const std::vector<std::pair<std::string, std::string>>& textSizes();
    // The body text size of chat answers for the reading text size, in points: 13 small, 15 default, 17 large
    // (a value outside the three reads as the default).
    double answerTextSize() const;
    // Animations kept to fades, over the desktop's own setting (default off).
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool on);
    // "useful" or "never".
    const std::string& canvasVisuals() const { return canvasVisuals_; }
    void setCanvasVisuals(std::string visuals);
    bool canvasShowSources() const { return canvasShowSources_; }
    void setShowSources(bool on);

    // Tells `changed` of every change, also one the desktop's reduce-transparency setting makes, for as long as the
    // subscription is kept.
    [[nodiscard]] Observable::Subscription observe(std::function<void()> changed) const {
        return changes_.observe(std::move(changed));
    }

    // Whether the glass look is in force now: glass on and, while it follows the desktop, the desktop not asking
    // for reduced transparency.
    bool glassActive() const;
    // "dark" or "light": the appearance in which the application is drawn now.
    static std::string_view currentScheme();

    // The desktop's reduce-transparency setting, written by whoever reads the desktop's settings (observers hear
    // of a change only).
    static const ObservableValue<bool>& systemReduceTransparency();
    static void setSystemReduceTransparency(bool reduce);

private:
    void store(std::string_view key, bool value);
    void store(std::string_view key, const std::string& value);
    void changed();

    UserDefaults& defaults_;
    bool glass_;
    bool followReduceTransparency_;
    bool launcherSameTheme_;
    std::string textSize_;
    bool reduceMotion_;
    std::string canvasVisuals_;
    bool canvasShowSources_;
    Observable changes_;
    Observable::Subscription systemTransparency_;
};

}  // namespace orvan
