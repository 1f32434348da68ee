/*
 * Gives the launcher's tab strip its tabs in a fixed order, the colours of a tab button and the
 * shortcut label, with no state beyond the constant catalogue.
 */
#include "launcher/panel/items/LauncherChrome.h"

namespace orvan {

const std::vector<LauncherTabStrip::Tab>& launcherTabCatalog() {
    static const std::vector<LauncherTabStrip::Tab> catalog = {
        {"quick", "Quick", "wand.and.sparkles", 1},
        {"bexil-apps", "Apps", "macwindow", 2},
        {"bexil-files", "Files", "folder", 3},
        {"bexil-clipboard", "Clipboard", "clipboard", 4},
        {"bexil-emoji", "Emojis", "face.smiling", 5},
        {"bexil-symbols", "Symbols", "textformat", 6},
        {"bexil-calculator", "Calculator", "plus.forwardslash.minus", 7},
        {"bexil-chat", "Chat", "bubble.left", 8},
    };
    return catalog;
}

// Each tab keeps its own key number: with "bexil-apps" hidden the keys run 1, 3, 4 and on to 8. An
// id the catalogue lacks has no effect.
std::vector<LauncherTabStrip::Tab> visibleLauncherTabs(const std::set<std::string>& hidden) {
    std::vector<LauncherTabStrip::Tab> tabs;
    for (const LauncherTabStrip::Tab& tab : launcherTabCatalog())
        if (!hidden.contains(tab.id)) tabs.push_back(tab);
    return tabs;
}

LauncherTabButtonLook LauncherTabButtonLook::of(bool selected, bool hover) {
    using namespace LauncherColors;
    // Selection is decided first, so hovering over the selected tab changes nothing.
    if (selected) {
        const Rgba indigoFill = OrvanPalette::value(indigo, Appearance::dark);  // the same in both appearances
        return {indigoInk, ColorRef(Rgba{indigoFill.red, indigoFill.green, indigoFill.blue, 0.22}), indigoInk, 0.8};
    }
    return {hover ? ink : inkSecondary, hover ? ColorRef(hoverFill) : ColorRef::clear(), inkTertiary, 1};
}

std::string launcherTabKeyHint(int key) { return "Ctrl+" + std::to_string(key); }

}  // namespace orvan
