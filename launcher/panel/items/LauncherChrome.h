#pragma once

// What the launcher's chrome draws, as plain values: the tab strip's entries and the catalogue of built-in
// tabs, the looks of a tab button, the footer's key labels and links. The widgets are in
// LauncherChromeViews.h; they keep nothing but a tab button's hover flag.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/design/OrvanPalette.h"

namespace orvan {

// Launcher colour names onto the design system's palette, by value.
namespace LauncherColors {
inline constexpr OrvanColor ink = OrvanColor::textPrimary;
inline constexpr OrvanColor inkSecondary = OrvanColor::textSecondary;
inline constexpr OrvanColor inkTertiary = OrvanColor::textTertiary;
inline constexpr OrvanColor indigo = OrvanColor::indigo;
inline constexpr OrvanColor indigoAccent = OrvanColor::link;
inline constexpr OrvanColor indigoInk = OrvanColor::indigoText;
inline constexpr OrvanColor hoverFill = OrvanColor::subtleFill;
inline constexpr OrvanColor rule = OrvanColor::hairline;    // 8 %
inline constexpr OrvanColor ruleStrong = OrvanColor::rule;  // 12 %
inline constexpr OrvanColor madderInk = OrvanColor::madderText;
// Hairlines and the footer's top line: `rule` at this opacity.
inline constexpr double hairlineOpacity = 0.88;
}  // namespace LauncherColors

struct LauncherTabStrip {
    struct Tab {
        std::string id;
        std::string title;
        std::string symbol;
        std::optional<int> key;  // the digit of the tab's Ctrl shortcut; none: no shortcut, no hint
        bool operator==(const Tab&) const = default;
    };

    std::vector<Tab> tabs;
    std::optional<std::string> selected;
    std::function<void(const std::string&)> select;

    static constexpr double height = 56;
    static constexpr double spacing = 4;
    static constexpr double padding = 12;
    static constexpr double scrollSeconds = 0.12;
};

// The built-in launcher tabs, in catalogue order ("quick", "bexil-apps", ... "bexil-chat").
const std::vector<LauncherTabStrip::Tab>& launcherTabCatalog();
// The catalogue minus the hidden ids, in catalogue order; each keeps its catalogue position as its key, so
// hiding a tab does not renumber the others.
std::vector<LauncherTabStrip::Tab> visibleLauncherTabs(const std::set<std::string>& hidden);

// The look of one tab button.
struct LauncherTabButtonLook {
    ColorRef content;     // symbol and title
    ColorRef background;  // the rounded rectangle behind the row
    ColorRef hint;        // the key hint
    double hintOpacity = 1;
    bool operator==(const LauncherTabButtonLook&) const = default;

    // Selected wins over hover: hover shows only on unselected buttons.
    static LauncherTabButtonLook of(bool selected, bool hover);
};

// The hint shown after a tab's title: the Ctrl shortcut of the digit, as Linux shows keys ("Ctrl+3").
std::string launcherTabKeyHint(int key);

// One key hint of a footer: the key as shown in a key cap (unchanged) and its label.
struct LauncherKeyLabel {
    std::string key;
    std::string label;
    bool operator==(const LauncherKeyLabel&) const = default;
};

struct LauncherFooterLink {
    std::string symbol;
    std::string title;
    std::function<void()> action;
};

}  // namespace orvan
