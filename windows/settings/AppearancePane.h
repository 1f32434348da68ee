#pragma once

// The settings pane "Appearance": the theme (dark, light or following the desktop) on three cards, glass,
// glass following the desktop's high contrast, the launcher's theme, the reading text size and reduced
// motion. Every control stores its setting at once. The theme is the launcher configuration's: the pane reads
// it and chooses through the services (which store and apply it). Main thread only.

#include <QWidget>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Observable.h"

namespace orvan {

class AppearanceSettings;

namespace ui {
class OrvanCardRow;
class OrvanSegments;
class OrvanSwitch;
}  // namespace ui

class AppearancePane : public QWidget {
public:
    struct Services {
        AppearanceSettings& appearance;
        std::function<std::string()> configuredTheme;         // the configuration's appearance text
        std::function<void(const std::string&)> chooseTheme;  // set, store and apply it
        const Observable* themeChanged = nullptr;                   // the configuration changed
    };

    struct ThemeChoice {
        std::string_view choice;
        std::string_view title;
        bool lightPreview;
        std::string_view description;
    };
    static const std::vector<ThemeChoice>& themes();
    // The Glass row's words: what glass does, or, where no compositor lets windows show through, that it needs
    // one.
    static std::string glassSubtitle(bool translucencyAvailable);
    // The configured theme, or "system" when it is empty.
    static std::string currentTheme(const std::string& configured);
    // Whether the card of `choice` is current; "system" is also current for any text but "dark" and "light".
    static bool isCurrent(std::string_view choice, const std::string& configured);

    explicit AppearancePane(Services services, QWidget* parent = nullptr);

private:
    void render();

    Services services_;
    std::vector<QWidget*> cards_;
    ui::OrvanCardRow* glassRow_ = nullptr;
    ui::OrvanSwitch* glass_ = nullptr;
    ui::OrvanSwitch* follow_ = nullptr;
    ui::OrvanSwitch* launcher_ = nullptr;
    ui::OrvanSwitch* motion_ = nullptr;
    ui::OrvanSegments* textSize_ = nullptr;
    Observable::Subscription settings_;
    Observable::Subscription translucency_;
    Observable::Subscription theme_;
};

}  // namespace orvan
